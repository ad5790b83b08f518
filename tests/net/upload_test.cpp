// The signed multipart upload: its parts as the server receives them, the JSON verdict of
// the reply, progress texts, and the stop rules.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/package_keys.h"
#include "http_server/http_test_server.h"
#include "net/network_ctrl.h"
#include "net/transfer_semaphores.h"
#include "net/upload_task_info.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

// Each test starts with a server that accepts uploads at "/upload" and a 1536-byte file to send. A
// test that needs another verdict calls SetReply again before it uploads.
class UploadTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_server = std::make_unique<HttpTestServer>();
        m_server->SetReply("/upload", {200, "{\"error_code\":0,\"error\":\"\"}"});
        m_file = m_root->path() / "part.zq3";
        WriteFileText(m_file, std::string(1536, 'M'));
    }
    std::string Url() const { return m_server->BaseUrl() + "/upload"; }
    // The flags, not the filled members, select what is sent, so each member set below has its bit
    // in the mask. Tests that expect a complete form rely on this pairing.
    UploadRequest FullRequest() const {
        UploadRequest request;
        request.flags = UploadRequest::kFile | UploadRequest::kTranID | UploadRequest::kUserID |
                        UploadRequest::kModelName | UploadRequest::kCategory;
        request.filePath = m_file.wstring();
        request.tranID = L"T-77";
        request.userID = L"U-5";
        // Unlike its wide neighbours this member is a narrow string, already in UTF-8: \xC3\xA9 is
        // one accented letter in two bytes. The same bytes must arrive in the part and go into the
        // signed text.
        request.mName = "Vase \xC3\xA9";
        request.category = L"3";
        return request;
    }
    NetworkCtrl* net() { return NetworkCtrl::instance(); }

    std::unique_ptr<HttpTestServer> m_server;
    std::filesystem::path m_file;
};

TEST_F(UploadTest, FilePartFirstThenSignedFields) {
    UploadTaskInfo task;
    ASSERT_EQ(net()->UploadFile(Url(), FullRequest(), &task), 0);
    // The two outcomes use different scales: the call returns 0 for success, while the record's
    // resultCode is 1.
    EXPECT_EQ(task.resultCode, 1);
    EXPECT_EQ(task.done, 1);
    EXPECT_STREQ(task.transferError, "");
    EXPECT_EQ(task.sentText, task.totalText);
    // A new record has "0" in both texts, so their equality alone would also hold if no progress
    // had been reported.
    EXPECT_NE(task.totalText, L"0");

    const RecordedRequest req = m_server->LastRequest();
    std::vector<std::string> names;
    for (const auto& part : req.parts) names.push_back(part.name);
    // The file leads, the signed fields follow in alphabetical order of their names, and the
    // signature closes the form. The numeric indexes below depend on this order: 4 is mName and 8
    // is sign.
    EXPECT_EQ(names, (std::vector<std::string>{"files", "app_key", "category", "client", "mName", "tranID",
                                               "userID", "v", "sign"}));
    EXPECT_EQ(req.parts[0].filename, "part.zq3");
    EXPECT_EQ(req.parts[0].content, std::string(1536, 'M'));
    EXPECT_EQ(req.parts[4].content, "Vase \xC3\xA9");
    // The signed text joins each name directly to its value, with no separators, in the order of
    // the parts, and ends with the secret. So category "3" followed by client "pc" gives
    // "category3clientpc". The file part takes no share in it.
    EXPECT_EQ(req.parts[8].content,
              UpperMd5(std::string("app_key") + kTestAppKey +
                       "category3clientpcmNameVase \xC3\xA9tranIDT-77userIDU-5v1.0" + kTestSecret));
    const std::string log = TakeLog();
    EXPECT_NE(log.find("UPLOAD_FILE: " + m_file.string()), std::string::npos);
    // The field name is logged with nothing after it. The next two checks make sure that neither
    // the session id nor the application key reaches the log.
    EXPECT_NE(log.find("tranID=\r\n"), std::string::npos);
    EXPECT_EQ(log.find("T-77"), std::string::npos);
    EXPECT_EQ(log.find(kTestAppKey), std::string::npos);
}

struct FlagCase {
    const char* name;
    uint32_t flags;
    std::vector<std::string> parts;
};
// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadFlagTest : public UploadTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(UploadFlagTest, OnlyPresentFieldsAreSent) {
    UploadRequest request;
    // Four members are filled whatever the flags are, so a part that is missing from the form
    // shows that the bit decides, not an empty value.
    request.flags = GetParam().flags;
    request.page = L"4";
    request.pageSize = L"20";
    request.moid = L"991";
    request.tranID = L"T";
    UploadTaskInfo task;
    ASSERT_EQ(net()->UploadFile(Url(), request, &task), 0);
    std::vector<std::string> names;
    for (const auto& part : m_server->LastRequest().parts) names.push_back(part.name);
    EXPECT_EQ(names, GetParam().parts);
}

// With no flags the form still has app_key, client, v and sign. pageSize belongs to bit 31 and
// moid to bit 30; the values 0x80 and 0x40, which look like them at the low end, must select
// neither.
INSTANTIATE_TEST_SUITE_P(
    Flags, UploadFlagTest,
    ::testing::Values(FlagCase{"None", 0, {"app_key", "client", "v", "sign"}},
                      FlagCase{
                          "PageSizeIsTopBit", 0x80000000u, {"app_key", "client", "pageSize", "v", "sign"}},
                      FlagCase{"ModelIdIsSecondBit", 0x40000000u, {"app_key", "client", "moid", "v", "sign"}},
                      FlagCase{"LowBitsAreNotThem", 0x40u | 0x80u, {"app_key", "client", "v", "sign"}},
                      FlagCase{"Page", 0x20u, {"app_key", "client", "page", "v", "sign"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct VerdictCase {
    const char* name;
    std::string reply;
    int result;
};
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadVerdictTest : public UploadTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(UploadVerdictTest, ReplyDecides) {
    // The HTTP status stays 200 in all cases, so only the body can change the verdict.
    m_server->SetReply("/upload", {200, GetParam().reply});
    UploadTaskInfo task;
    EXPECT_EQ(net()->UploadFile(Url(), FullRequest(), &task), GetParam().result);
    EXPECT_EQ(task.done, 1);
    // A refusal by the server leaves resultCode at its initial 0. The values 3 and 4 are kept for
    // a user stop and an application exit, which other tests check.
    EXPECT_EQ(task.resultCode, GetParam().result == 0 ? 1 : 0);
}

// Success needs an error_code that is present and 0. A reply without it, or one that is not JSON,
// counts as a failure just like code 12.
INSTANTIATE_TEST_SUITE_P(Replies, UploadVerdictTest,
                         ::testing::Values(VerdictCase{"Accepted", "{\"error_code\":0}", 0},
                                           VerdictCase{"Refused", "{\"error_code\":12,\"error\":\"bad\"}",
                                                       kUploadFailed},
                                           VerdictCase{"NotJson", "<html>", kUploadFailed},
                                           VerdictCase{"NoCode", "{\"error\":\"\"}", kUploadFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadTest, RefusalDetailCarriesServersErrorText) {
    m_server->SetReply("/upload", {200, "{\"error_code\":12,\"error\":\"quota\"}"});
    UploadTaskInfo task;
    EXPECT_EQ(net()->UploadFile(Url(), FullRequest(), &task), kUploadFailed);
    EXPECT_NE(TakeLog().find("[0;;quota] (UploadFile)"), std::string::npos);
}

TEST_F(UploadTest, StopBeforeTheLastByteAborts) {
    UploadTaskInfo task;
    // The request to stop is in place before the transfer starts, so the abort does not depend on
    // timing.
    task.stopRequested = 1;
    EXPECT_EQ(net()->UploadFile(Url(), FullRequest(), &task), kUploadFailed);
    EXPECT_EQ(task.resultCode, 3);
    EXPECT_EQ(task.done, 1);
    EXPECT_STRNE(task.transferError, "");
    EXPECT_NE(TakeLog().find("[User stop upload!]"), std::string::npos);
}

TEST_F(UploadTest, StopAfterTheLastByteLeavesResultToTheServer) {
    // The reply is held back until Release(), which opens a window where all bytes are sent but no
    // verdict has come. The stop request has to fall into that window.
    m_server->StallAfter("/upload", 0);
    UploadTaskInfo task;
    // It starts at a value other than 0, so the final check passes only if the worker has stored a
    // success.
    std::atomic<int> result{1};
    std::thread worker([&] { result = net()->UploadFile(Url(), FullRequest(), &task); });
    ASSERT_TRUE(m_server->WaitForRequests(1));
    // The whole body has been read by the server, so the client has sent every byte.
    for (int i = 0; i < 2000; ++i) {
        std::wstring sent, total;
        task.CopyProgress(sent, total);
        // Both texts start as "0", so equality counts only once a real total is known. The loop
        // gives up after 2000 waits of 2 ms, about four seconds.
        if (total != L"0" && sent == total) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The order matters: a stop set before the last byte would abort the upload, and one set after
    // Release() could come too late to test anything.
    task.stopRequested = 1;
    m_server->Release();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(task.resultCode, 1);
}

TEST_F(UploadTest, ApplicationExitAborts) {
    SignalTransferSemaphore(TransferSemaphore::AppExitSemaphore);
    UploadTaskInfo task;
    EXPECT_EQ(net()->UploadFile(Url(), FullRequest(), &task), kUploadFailed);
    // An exit of the program is told apart from a user stop by 4 instead of 3; the call returns
    // kUploadFailed for both.
    EXPECT_EQ(task.resultCode, 4);
    EXPECT_NE(TakeLog().find("[App exit, stop upload!]"), std::string::npos);
}

TEST_F(NetTest, UploadProgressTexts) {
    UploadTaskInfo task;
    // The last two arguments are the total and the sent bytes, 1536 and 512 here. A false result
    // lets the transfer go on, and true aborts it.
    EXPECT_FALSE(NetworkCtrl::UploadProgressCheck(&task, 0, 0, 1536, 512));
    EXPECT_EQ(task.sentText, L"512");
    EXPECT_EQ(task.totalText, L"1536");
    EXPECT_EQ(task.progressReady, 1);

    task.stopRequested = 1;
    EXPECT_FALSE(NetworkCtrl::UploadProgressCheck(&task, 0, 0, 0, 0));  // all zero: nothing
    EXPECT_EQ(task.resultCode, 0);
    // With all 1536 bytes sent, a stop request is only logged. At 1535, one byte short, the same
    // request aborts and sets resultCode to 3.
    EXPECT_FALSE(NetworkCtrl::UploadProgressCheck(&task, 0, 0, 1536, 1536));
    EXPECT_NE(TakeLog().find("[User stop upload!] but upload already finished!"), std::string::npos);
    EXPECT_TRUE(NetworkCtrl::UploadProgressCheck(&task, 0, 0, 1536, 1535));
    EXPECT_EQ(task.resultCode, 3);
}

TEST(UploadTaskInfoTest, NewRecordValues) {
    UploadTaskInfo task;
    EXPECT_EQ(task.done, 0);
    EXPECT_EQ(task.stopRequested, 0);
    EXPECT_EQ(task.resultCode, 0);
    EXPECT_STREQ(task.transferError, "");
    // The progress texts start as "0" rather than empty, so code that waits for progress must
    // compare against "0".
    EXPECT_EQ(task.sentText, L"0");
    EXPECT_EQ(task.totalText, L"0");
    EXPECT_EQ(task.name, "no name");
    EXPECT_EQ(task.uploadId, "");
    EXPECT_EQ(task.progressReady, 1);
    EXPECT_EQ(task.publishState, kSubModelSelected);
    EXPECT_TRUE(task.sourceFile.empty() && task.exportedModel.empty() && task.jpegFile.empty() &&
                task.zipFile.empty() && task.modelId.empty());
    EXPECT_EQ(task.worker, nullptr);
}

}  // namespace
}  // namespace zq::test
