// Publishing to the loopback HTTPS store: a model from the scene with its pictures (drawn
// through an offscreen view), its progress, publishing and withdrawing it, picture uploads
// of chosen files only, and sub-model publishing with its zip, retry and cancel.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/alert.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "model/generators/i_generator.h"
#include "platform/file_panel.h"
#include "scene/model_controller.h"
#include "store/store_ctrl.h"
#include "store_client_fixture.h"
#include "support/offscreen_scene.h"
#include "support/scene_models.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Member names of a zip archive in the order stored, read from its local headers
// (signature "PK\3\4", name length at offset 26, name at offset 30).
std::vector<std::string> ZipNames(const std::string& bytes) {
    std::vector<std::string> names;
    size_t at = 0;
    // A local header has 30 fixed bytes before its name, so a shorter rest cannot hold one. The
    // central directory starts with a different signature, which ends the walk after the last
    // member.
    while (at + 30 <= bytes.size() && bytes.compare(at, 4, std::string("PK\x03\x04", 4)) == 0) {
        // Zip numbers are little-endian: bytes 34 12 read as 0x1234. The cast through unsigned
        // char keeps a byte above 0x7F from being sign-extended into the upper bits.
        const auto u16 = [&](size_t i) {
            return static_cast<size_t>(static_cast<unsigned char>(bytes[i])) |
                   static_cast<size_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        };
        const auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
        const size_t nameLength = u16(at + 26), extraLength = u16(at + 28), packed = u32(at + 18);
        names.push_back(bytes.substr(at + 30, nameLength));
        if ((u16(at + 6) & 8) != 0) break;  // sizes after the data: not produced by our writer
        // With a name of 8 bytes, no extra field and 100 packed bytes, the next header starts 30 +
        // 8 + 0 + 100 = 138 bytes further on.
        at += 30 + nameLength + extraLength + packed;
    }
    return names;
}

class StorePublishTest : public StoreClientTest {
protected:
    static void SetUpTestSuite() {
        // Sets Mesa's software rasterizer to use no worker threads. The last argument 0 keeps a
        // value already in the environment, and the variable has to be there before the first
        // offscreen context is made.
        setenv("LP_NUM_THREADS", "0", 0);
        StoreTest::SetUpTestSuite();
    }

    void SetUp() override {
        StoreClientTest::SetUp();
        // Fills m_controller and m_scene, which the offscreen view and every later helper use, so
        // it comes before Attach.
        BindEmptyScene(m_page, m_controller, m_scene);
        std::string error;
        // A failure here ends SetUp and skips the test body, but TearDown still runs; m_dialogs is
        // then null, and resetting a null pointer does nothing.
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, 640, 480, &error)) << error;
        m_dialogs = ScriptedDialogs::Install();
    }

    void TearDown() override {
        // Undoes SetUp in reverse: the view is detached while the controller and scene are still
        // bound, and the base class goes last with its wait for the picture threads.
        m_offscreen.Detach(m_controller, m_scene);
        ClearBoundScene(m_controller, m_scene);
        m_dialogs.reset();
        StoreClientTest::TearDown();
    }

    // The path gives the object its source name, from which the store model is named:
    // "/models/Boat.stl" leads to "Boat" in the first test.
    void AddCube(float x, const std::wstring& file) {
        AddObservedPrimitive(*m_controller, *m_scene, kPrimitiveCube, x, file, true);
    }

    template <class Work>
    void OnWorker(Work work) {
        RunOnWorkerServingMain(work);
    }

    // Writes exactly `size` bytes, which the size limit tests rely on. `name` may hold a
    // subfolder, hence the parent folder is created first. The unnamed stream closes at the end of
    // its statement, so the full size is on disk when the path is returned.
    fs::path TempFile(const std::string& name, size_t size) {
        const fs::path path = fs::path(WStringToString(GetTempFolderPath())) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }

    platform::RecordingPageView m_page;
    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    OffscreenSceneView m_offscreen;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

TEST_F(StorePublishTest, ASceneModelIsPackedWithItsPicturesUploadedPublishedAndWithdrawn) {
    SetAccount("501", "tran-9");
    AddCube(20.0f, L"/models/Boat.stl");
    std::vector<std::wstring> pictures;
    std::wstring name;
    bool ready = false;
    OnWorker([&] { ready = StoreCtrl::instance()->Model_GetUploadImage(pictures, name); });
    ASSERT_TRUE(ready);
    EXPECT_EQ(name, L"Boat");
    EXPECT_EQ(pictures.size(), 3u);

    // The reply has to be in place before the upload starts, because BeginCurrentUpload sends its
    // request before it returns; the request is counted below without a wait.
    m_store->SetReply("create", "{\"error_code\":0,\"moid\":77}");
    bool started = false;
    OnWorker([&] { started = StoreCtrl::instance()->BeginCurrentUpload(name); });
    ASSERT_TRUE(started);
    const auto uploads = m_store->RequestsOf("create");
    ASSERT_EQ(uploads.size(), 1u);
    const StoreRequestRecord& upload = uploads[0];
    EXPECT_TRUE(upload.signatureValid) << upload.problem;
    EXPECT_EQ(upload.Field("tranID"), "tran-9");
    EXPECT_EQ(upload.Field("userID"), "501");
    EXPECT_EQ(upload.Field("mName"), "Boat");
    EXPECT_EQ(upload.Field("category"), "1");
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].name, "files");
    // Model files first, then the converted pictures; the bitmaps are gone.
    const std::vector<std::string> members = ZipNames(upload.files[0].content);
    // Stops the test before front() is called on an empty list.
    ASSERT_GE(members.size(), 2u);
    EXPECT_EQ(fs::path(members.front()).extension(), ".zq3");
    // Once one picture is seen, each later member must be a picture too: the order .zq3, .jpg,
    // .zq3 would fail at its third member.
    bool pictureSeen = false;
    for (const std::string& member : members) {
        const std::string extension = fs::path(member).extension().string();
        if (extension == ".jpg") pictureSeen = true;
        if (pictureSeen) {
            EXPECT_EQ(extension, ".jpg") << member;
        }
        EXPECT_NE(extension, ".bmp");
    }
    EXPECT_TRUE(pictureSeen);
    // Each converted picture's bitmap is gone.
    const fs::path uploadFolder(WStringToString(ModelController::UploadFolder()));
    for (const std::string& member : members) {
        if (fs::path(member).extension() != ".jpg") continue;
        // A member "x.jpg" is looked up as "x.bmp" in the upload folder, the name its bitmap would
        // have had.
        EXPECT_FALSE(fs::exists(uploadFolder / fs::path(member).replace_extension(".bmp"))) << member;
    }
    // The archive is deleted; the task stays with its final state.
    std::vector<PublishRow> rows;
    ASSERT_TRUE(StoreCtrl::instance()->GetUploadProgress(rows));
    ASSERT_EQ(rows.size(), 1u);
    // State 3 is a finished task with result code 1; a finished task with another code reads as 4.
    EXPECT_EQ(rows[0].uploadState, 3);
    EXPECT_EQ(rows[0].name, "Boat");
    // The archive's name is taken from the file part of the request, as the test has no other
    // record of it.
    EXPECT_FALSE(IsFileExist(GetTempFolderPath() + L"/" + StringToWString(upload.files[0].filename)));

    m_store->SetReply("publish", "{\"error_code\":0}");
    // Drops the lines logged so far, so the search below can only match what PublishModel writes.
    TakeLog();
    EXPECT_TRUE(StoreCtrl::instance()->PublishModel(77, L"Bo\u00e2t", 3, L"A small boat"));
    // The bytes EF BC 8C are the UTF-8 form of the full-width comma U+FF0C, which this log line
    // uses in place of an ASCII comma.
    EXPECT_NE(TakeLog().find("PublishModel OK\xEF\xBC\x8CmID: 77 Receive:"), std::string::npos);
    const StoreRequestRecord publish = m_store->RequestsOf("publish").at(0);
    EXPECT_EQ(OwnKeys(publish),
              (std::vector<std::string>{"category", "description", "moid", "name", "tranID", "userID"}));
    // The wide character U+00E2 must arrive as its two UTF-8 bytes C3 A2.
    EXPECT_EQ(publish.Field("name"), "Bo\xC3\xA2t");
    EXPECT_EQ(publish.Field("category"), "3");
    m_store->SetReply("deletepublish", "{\"error_code\":0}");
    EXPECT_TRUE(StoreCtrl::instance()->DeletePublishModel(77));
    EXPECT_EQ(m_store->RequestsOf("deletepublish").at(0).Field("moid"), "77");
    m_store->SetReply("deletepublish", "{\"error_code\":3,\"error\":\"not yours\"}");
    TakeLog();
    EXPECT_FALSE(StoreCtrl::instance()->DeletePublishModel(77));
    EXPECT_NE(TakeLog().find("DeletePublishModel ERROR,error_code: 3 errorMsg: not yours"),
              std::string::npos);
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StorePublishTest, ProgressRowsStopRequestsAndStates) {
    StoreCtrl* store = StoreCtrl::instance();
    std::vector<PublishRow> rows;
    // Stopping is no error when the list is empty or the index lies outside it: -1 and 0 here, and
    // 2 with two tasks below, all return true.
    EXPECT_TRUE(store->StopUpload(-1));
    EXPECT_TRUE(store->StopUpload(0));
    // Keeps its creation values apart from the name, so its total is "0" and it reads as state 1.
    // The second task is done with result code 3 and reads as state 4.
    auto* waiting = new UploadTaskInfo;
    waiting->name = "a";
    auto* failed = new UploadTaskInfo;
    failed->done = 1;
    failed->resultCode = 3;
    {
        // The inner scope releases the mutex before the store is called again; std::mutex is not
        // recursive, so a store method locking it on this thread would otherwise hang.
        std::lock_guard<std::mutex> lock(store->uploadTasksMutex);
        store->uploadTasks = {waiting, failed};
    }
    EXPECT_TRUE(store->StopUpload(0));
    EXPECT_TRUE(store->StopUpload(2));
    EXPECT_EQ(waiting->stopRequested.load(), 1);
    ASSERT_TRUE(store->GetUploadProgress(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[0].uploadState, 1);
    EXPECT_EQ(rows[0].sentText, L"0");
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[1].uploadState, 4);
}

TEST_F(StorePublishTest, OnlyPicturesChosenInThePanelAreUploaded) {
    StoreCtrl* store = StoreCtrl::instance();
    m_store->SetReply("uploadThumb", "{\"error_code\":0}");
    const fs::path chosen = TempFile("pics/front.png", 100);
    const fs::path other = TempFile("pics/other.png", 100);
    // The limit is exclusive: 4 * 1024 * 1024 = 4194304 bytes are refused, and one byte less is
    // accepted.
    const fs::path big = TempFile("pics/big.jpg", 4194304);
    const fs::path justBelow = TempFile("pics/below.jpg", 4194303);
    platform::ScriptedPanels panels;
    // One answer is used up by each SelectImageFile call, so their order must match the calls
    // below; nullopt stands for a cancelled panel.
    panels.openAnswers.push_back(std::vector<std::wstring>{chosen.wstring()});
    panels.openAnswers.push_back(std::vector<std::wstring>{big.wstring()});
    panels.openAnswers.push_back(std::vector<std::wstring>{justBelow.wstring()});
    panels.openAnswers.push_back(std::nullopt);
    std::wstring path;
    EXPECT_TRUE(store->SelectImageFile(path));
    EXPECT_EQ(path, chosen.wstring());
    ASSERT_EQ(panels.openRequests.size(), 1u);
    EXPECT_EQ(panels.openRequests[0].message, L"select images file");
    EXPECT_EQ(panels.openRequests[0].allowedFileTypes, (std::vector<std::wstring>{L"png", L"jpg", L"bmp"}));
    path.clear();
    EXPECT_FALSE(store->SelectImageFile(path));  // 4 MiB exactly: refused with a message
    // The one message is for the refused size. The accepted picture before it showed none.
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
    path.clear();
    EXPECT_TRUE(store->SelectImageFile(path));
    path.clear();
    EXPECT_FALSE(store->SelectImageFile(path));  // cancelled

    SetAccount("501");
    EXPECT_TRUE(store->Model_Publish_UploadImage(12, UrlEncodeW(chosen.wstring())));
    const auto uploads = m_store->RequestsOf("uploadThumb");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(OwnKeys(uploads[0]), (std::vector<std::string>{"moid", "userID"}));
    EXPECT_EQ(uploads[0].Field("moid"), "12");
    EXPECT_EQ(uploads[0].files.at(0).content, std::string(100, 'x'));

    // A file the panel did not give, a path around it, a refused size, a file grown since,
    // or one that is no picture is never sent.
    fs::copy_file(chosen, fs::path(WStringToString(GetTempFolderPath())) / "front.txt");
    // The second entry leads to the same other.png as the first by way of "..", and big.jpg was
    // picked in the panel but refused for its size, so being picked alone does not admit a file.
    const std::string hostile[] = {UrlEncodeW(other.wstring()),
                                   UrlEncodeW((chosen.parent_path() / ".." / "pics" / "other.png").wstring()),
                                   UrlEncodeW(big.wstring()),
                                   "/etc/passwd",
                                   UrlEncodeW(GetTempFolderPath() + L"/front.txt"),
                                   ""};
    for (const std::string& reference : hostile)
        EXPECT_FALSE(store->Model_Publish_UploadImage(12, reference)) << reference;
    // Grows the accepted file from 4194303 to 4194305 bytes. It must now be refused although it
    // was chosen, so the size has to be checked at upload time as well as at selection.
    std::ofstream(justBelow, std::ios::app) << "yy";
    EXPECT_FALSE(store->Model_Publish_UploadImage(12, UrlEncodeW(justBelow.wstring())));
    // The same picture through a path with "." components is the chosen file.
    EXPECT_TRUE(store->Model_Publish_UploadImage(
        12, UrlEncodeW((chosen.parent_path() / "." / "front.png").wstring())));
    // Two in total: the first upload and the one through the "." path. The refused references
    // added no request.
    EXPECT_EQ(m_store->RequestsOf("uploadThumb").size(), 2u);
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StorePublishTest, SubModelsArePublishedOneAfterTheOtherAndRemoved) {
    StoreCtrl* store = StoreCtrl::instance();
    const fs::path folder = fs::path(WStringToString(GetTempFolderPath())) / "sources";
    fs::create_directories(folder);
    // Longer than the 50 characters an exported model's name is cut to. The row and the picture
    // keep all 60, so the checks below tell the two rules apart.
    const std::string longName(60, 'n');
    WriteTetrahedronStl((folder / (longName + ".stl")).string());
    WriteTetrahedronStl((folder / "second.stl").string());
    std::vector<std::string> order;
    std::vector<std::vector<std::string>> zips;
    // The handler writes to locals by reference, which are read only after the run has returned.
    // It unpacks the names at once, while the request with its zip is at hand.
    m_store->SetHandler("update", [&](const StoreRequestRecord& request) {
        order.push_back(request.Field("moid"));
        zips.push_back(ZipNames(request.files.at(0).content));
        return std::string("{\"error_code\":0}");
    });
    // Three paths give two records, because the path with no file behind it is left out.
    store->AddSubModelUploadRecords(
        "88", {(folder / (longName + ".stl")).wstring(), (folder / "missing.stl").wstring(),
               (folder / "second.stl").wstring()});
    const std::vector<std::string> ids = store->SubModelUploadIds("88");
    ASSERT_EQ(ids.size(), 2u);
    std::vector<PublishRow> rows;
    store->GetPublishingSubModels("88", rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, longName);
    // A binary STL takes 80 header bytes, 4 for the count and 50 per triangle: 80 + 4 + 4 * 50 =
    // 284 for a tetrahedron.
    EXPECT_EQ(rows[0].totalText, L"284");
    EXPECT_EQ(rows[0].publishState, 0);
    // Here the row's index is the record's own id as a number, whereas GetUploadProgress numbers
    // its rows by position.
    EXPECT_EQ(rows[0].index, std::stoi(ids[0]));

    bool started = false;
    OnWorker([&] { started = store->Publish_SubModel_Run("88"); });
    EXPECT_TRUE(started);
    // Both requests carry the id of the parent model, not the ids of the sub-model records.
    EXPECT_EQ(order, (std::vector<std::string>{"88", "88"}));
    ASSERT_EQ(zips.size(), 2u);
    ASSERT_FALSE(zips[0].empty());
    EXPECT_EQ(zips[0][0], std::string(50, 'n') + ".zq3");
    // The picture is checked only if the zip has one; the model file alone is accepted.
    if (zips[0].size() > 1) {
        EXPECT_EQ(zips[0][1], longName + "_1.jpg");
    }
    EXPECT_EQ(zips[1][0], "second.zq3");
    // Records can leave the list a little after the run has returned, so this polls for about two
    // seconds before the check.
    for (int i = 0; i < 200 && !store->SubModelUploadIds("88").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(store->SubModelUploadIds("88").empty());
    // The work folders and zips are gone.
    for (const std::string& id : ids) {
        EXPECT_FALSE(IsFileExist(GetTempFolderPath() + L"/" + StringToWString(id)));
        EXPECT_FALSE(IsFileExist(GetTempFolderPath() + L"/" + StringToWString(id) + L".zip"));
    }
    EXPECT_FALSE(m_controller->m_uploadMode);
    EXPECT_TRUE(m_store->AllSigned());
}

TEST_F(StorePublishTest, AFailedSubModelStaysForTheNextRunAndACancelFreesIt) {
    StoreCtrl* store = StoreCtrl::instance();
    const fs::path source = fs::path(WStringToString(GetTempFolderPath())) / "part.stl";
    fs::create_directories(source.parent_path());
    WriteTetrahedronStl(source.string());
    m_store->SetReply("update", "{\"error_code\":5,\"error\":\"full\"}");
    // `started` needs at least one record: with none for the model, the run is turned down and
    // nothing is sent.
    EXPECT_FALSE(store->Publish_SubModel_Run("91"));  // no records of the model
    store->AddSubModelUploadRecords("91", {source.wstring()});
    bool started = false;
    OnWorker([&] { started = store->Publish_SubModel_Run("91"); });
    EXPECT_TRUE(started);
    std::vector<PublishRow> rows;
    store->GetPublishingSubModels("91", rows);
    ASSERT_EQ(rows.size(), 1u);
    // The refused upload leaves its record in the list with state 4, which is what lets the next
    // run pick it up without adding it again.
    EXPECT_EQ(rows[0].publishState, 4);
    const std::string id = store->SubModelUploadIds("91").at(0);
    // The failed upload's zip stays for the next attempt.
    EXPECT_TRUE(IsFileExist(GetTempFolderPath() + L"/" + StringToWString(id) + L".zip"));

    m_store->SetReply("update", "{\"error_code\":0}");
    OnWorker([&] { started = store->Publish_SubModel_Run("91"); });
    EXPECT_TRUE(started);
    // One request from the failed run and one from the retry, so a failure is not repeated within
    // the same run.
    EXPECT_EQ(m_store->RequestsOf("update").size(), 2u);
    for (int i = 0; i < 200 && !store->SubModelUploadIds("91").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(store->SubModelUploadIds("91").empty());

    // The same source given twice makes two records with ids of their own; duplicates are not
    // merged.
    store->AddSubModelUploadRecords("91", {source.wstring(), source.wstring()});
    const std::vector<std::string> fresh = store->SubModelUploadIds("91");
    ASSERT_EQ(fresh.size(), 2u);
    // An id that matches no record must change nothing: both records stay, and the controller is
    // not told to cancel.
    store->Publish_SubModel_Cancel("91", {"unknown"});
    EXPECT_EQ(store->SubModelUploadIds("91").size(), 2u);
    EXPECT_FALSE(m_controller->IsCancelled());
    store->Publish_SubModel_Cancel("91", fresh);
    EXPECT_TRUE(store->SubModelUploadIds("91").empty());
    m_controller->ResumeOperation();
}

}  // namespace
}  // namespace zq::test
