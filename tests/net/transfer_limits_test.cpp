// The bounds of the transfers against a server that sends too much, or redirects for ever:
// replies kept in memory, model downloads, pictures and the redirect count, each ending with
// its reason and leaving nothing half-written; and the exit's cancel of a transfer in flight.

#include "net/transfer_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "http_server/http_test_server.h"
#include "http_server/test_certificates.h"
#include "net/download_task_info.h"
#include "net/network_ctrl.h"
#include "net/transfer_settings.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

// The three bounds differ so that the number in an error text shows which one was applied: 64 *
// 1024 is 65536, 48 * 1024 is 49152 and 256 * 1024 is 262144. They are small to keep the tests
// quick.
constexpr int64_t kReplyLimit = 64 * 1024;
constexpr int64_t kPictureLimit = 48 * 1024;
constexpr int64_t kModelLimit = 256 * 1024;
// One mebibyte, 1048576 bytes, is past every bound above.
constexpr size_t kOversized = 1 << 20;

class TransferLimitsTest : public NetTest {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempDataRoot();
        s_certs = new TestCertificates(s_folder->path() / "certs", "limits.test");
    }
    static void TearDownTestSuite() {
        delete s_certs;
        delete s_folder;
    }
    void SetUp() override {
        NetTest::SetUp();
        m_server = std::make_unique<HttpTestServer>(
            HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile});
        // The trust needs the port of the running server, so it is set after the server has been
        // created.
        SetTransferTestTrust(
            {s_certs->caFile().string(), {"limits.test:" + std::to_string(m_server->port()) + ":127.0.0.1"}});
        // The limits outlive a single test, so the former ones are kept here and put back in
        // TearDown; otherwise later tests would run with these small bounds.
        m_saved = GetTransferLimits();
        TransferLimits limits;
        limits.serviceReplyBytes = limits.storeReplyBytes = limits.formReplyBytes = kReplyLimit;
        limits.pictureBytes = kPictureLimit;
        limits.modelDownloadBytes = kModelLimit;
        SetTransferLimits(limits);
        m_target = m_root->path() / "model.zip";
    }
    void TearDown() override {
        SetTransferLimits(m_saved);
        // One test cancels all transfers. Resuming after every test keeps that cancel from ending
        // the transfers of the next one.
        ResumeTransfers();
        m_server.reset();
        NetTest::TearDown();
    }
    std::string Url(const std::string& path) const { return m_server->BaseUrl("limits.test") + path; }
    NetworkCtrl* net() { return NetworkCtrl::instance(); }

    static inline TempDataRoot* s_folder = nullptr;
    static inline TestCertificates* s_certs = nullptr;
    std::unique_ptr<HttpTestServer> m_server;
    TransferLimits m_saved;
    std::filesystem::path m_target;
};

// Whether the server says how long its body is: a declared length is refused before the
// body, a chunked one is cut where it passes the bound.
class OversizedTransfer : public TransferLimitsTest, public ::testing::WithParamInterface<bool> {};

// All three request calls stop at the bound but hand over the reason differently: the GET empties
// the reply and writes the reason to the log, while both POST calls return it in the reply.
TEST_P(OversizedTransfer, RepliesPastTheirBoundFailWithTheReason) {
    m_server->ServeStream("/big", kOversized, GetParam());
    std::string url = Url("/big");
    std::string reply = "old";
    EXPECT_EQ(net()->GetServerRequest(url, reply, false, 30, false), kServerRequestFailed);
    EXPECT_TRUE(reply.empty());
    EXPECT_NE(TakeLog().find("the reply is larger than 65536 bytes"), std::string::npos);

    EXPECT_EQ(net()->GetServerRequest_Post_New(Url("/big"), reply, {{"a", "1"}}, false),
              kServerPostNewFailed);
    EXPECT_EQ(reply, "the reply is larger than 65536 bytes");
    EXPECT_EQ(net()->GetServerRequest_Post(Url("/big"), reply, {}, kStoreRequestModelList, false),
              kServerPostFailed);
    EXPECT_EQ(reply, "the reply is larger than 65536 bytes");
}

// The bound is inclusive: 65536 bytes against a limit of 65536 arrive complete, and only a larger
// reply fails.
TEST_P(OversizedTransfer, ReplyOfExactlyTheBoundArrivesWhole) {
    m_server->ServeStream("/fits", kReplyLimit, GetParam());
    std::string url = Url("/fits");
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest(url, reply, false, 30, false), 0);
    EXPECT_EQ(reply.size(), static_cast<size_t>(kReplyLimit));
}

TEST_P(OversizedTransfer, ModelDownloadPastTheStoresSizeLeavesNoFile) {
    m_server->ServeStream("/model.zip", kOversized, GetParam());
    DownloadTaskInfo task;
    // A size set on the task takes the place of the general model limit, so the download stops at
    // 30000 and not at 262144.
    task.maxBytes = 30000;
    EXPECT_EQ(net()->DownloadFile(Url("/model.zip"), m_target.wstring(), &task), kDownloadFileFailed);
    EXPECT_FALSE(std::filesystem::exists(m_target));
    EXPECT_STREQ(task.errorText, "the reply is larger than 30000 bytes");
    // A failed download is marked finished too, so this field alone does not tell success from
    // failure.
    EXPECT_EQ(task.finished, 1);
}

// The task's maxBytes is left at its default, so the general model limit applies and its 262144
// appears in the error text.
TEST_P(OversizedTransfer, ModelDownloadOfUnknownSizeStopsAtTheStatedMaximum) {
    m_server->ServeStream("/model.zip", kOversized, GetParam());
    DownloadTaskInfo task;
    EXPECT_EQ(net()->DownloadFile(Url("/model.zip"), m_target.wstring(), &task), kDownloadFileFailed);
    EXPECT_FALSE(std::filesystem::exists(m_target));
    EXPECT_STREQ(task.errorText, "the reply is larger than 262144 bytes");
}

// Pictures have their own bound, and a failure shows in the task as state 2 together with the
// error text. No partial file may stay that could later be taken for a picture.
TEST_P(OversizedTransfer, PicturePastItsBoundLeavesNoFile) {
    m_server->ServeStream("/thumb.png", kOversized, GetParam());
    const auto target = m_root->path() / "thumb.tmp";
    DownloadTaskInfo task;
    EXPECT_EQ(net()->DownloadFile_PIC(Url("/thumb.png"), target.wstring(), &task), kDownloadPicFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(task.state, 2);
    EXPECT_STREQ(task.errorText, "the reply is larger than 49152 bytes");
}

// Bool runs each test twice, with false and with true, and the value goes to ServeStream as its
// last argument.
INSTANTIATE_TEST_SUITE_P(LengthDeclaredOrChunked, OversizedTransfer, ::testing::Bool());

// The 40000 bytes already on disk exceed the 30000 allowed, so no continuation could succeed. The
// file is removed and the call fails before the server is contacted.
TEST_F(TransferLimitsTest, KeptPartPastTheBoundIsDroppedWithoutARequest) {
    WriteFileText(m_target, std::string(40000, 'k'));
    DownloadTaskInfo task;
    task.maxBytes = 30000;
    m_server->ServeFile("/model.zip", std::string(50000, 'k'));
    EXPECT_EQ(net()->DownloadFile(Url("/model.zip"), m_target.wstring(), &task), kDownloadFileFailed);
    EXPECT_FALSE(std::filesystem::exists(m_target));
    EXPECT_EQ(m_server->RequestCount(), 0u);
}

// The bound covers the whole file and not just the new bytes. Of 45000 bytes 20000 are kept, so
// 25000 remain; that alone would pass the limit of 30000, but together they do not, and the kept
// part is removed as well.
TEST_F(TransferLimitsTest, ResumedDownloadCountsTheKeptPart) {
    WriteFileText(m_target, std::string(20000, 'k'));
    DownloadTaskInfo task;
    task.maxBytes = 30000;
    m_server->ServeFile("/model.zip", std::string(45000, 'k'));
    EXPECT_EQ(net()->DownloadFile(Url("/model.zip"), m_target.wstring(), &task), kDownloadFileFailed);
    // The range starts at 20000, the size of the kept file, because byte positions count from
    // zero.
    EXPECT_EQ(m_server->LastRequest().Header("Range"), "bytes=20000-");
    EXPECT_FALSE(std::filesystem::exists(m_target));
}

// The loop gives 40 redirects before it would answer: far more than any client should take.
TEST_F(TransferLimitsTest, RedirectLoopsEndAtTheRedirectLimit) {
    // The first request is not a redirect, so a limit of 8 allows 9 requests. The redirect in the
    // ninth answer is the one refused.
    const size_t allowed = static_cast<size_t>(kMaxRedirects) + 1;
    m_server->RedirectLoop("/loop", 40, "done");
    std::string url = Url("/loop");
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest(url, reply, false, 30, false), kServerRequestFailed);
    EXPECT_EQ(m_server->RequestCount(), allowed);
    EXPECT_NE(TakeLog().find("more than 8 redirects"), std::string::npos);

    // The loop is set up afresh for each call so that each starts with all 40 redirects. The
    // server's request count keeps growing, hence 9, 18 and 27.
    m_server->RedirectLoop("/loop", 40, "done");
    DownloadTaskInfo download;
    EXPECT_EQ(net()->DownloadFile(Url("/loop"), m_target.wstring(), &download), kDownloadFileFailed);
    EXPECT_EQ(m_server->RequestCount(), 2 * allowed);
    EXPECT_EQ(download.finished, 1);

    m_server->RedirectLoop("/loop", 40, "done");
    DownloadTaskInfo picture;
    EXPECT_EQ(net()->DownloadFile_PIC(Url("/loop"), (m_root->path() / "p.tmp").wstring(), &picture),
              kDownloadPicFailed);
    EXPECT_EQ(m_server->RequestCount(), 3 * allowed);
}

// Three redirects lie below the limit of 8, so the final body must arrive. This guards against a
// limit that refuses redirects altogether.
TEST_F(TransferLimitsTest, AFewRedirectsAreStillFollowed) {
    m_server->RedirectLoop("/hop", 3, "done");
    std::string url = Url("/hop");
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest(url, reply, false, 30, false), 0);
    EXPECT_EQ(reply, "done");
}

// The server stops after 1000 of 50000 bytes, so the download can neither complete nor fail by
// itself, and the cancel is what ends it.
TEST_F(TransferLimitsTest, CancelEndsATransferInFlight) {
    m_server->ServeFile("/slow.zip", std::string(50000, 's'));
    m_server->StallAfter("/slow.zip", 1000);
    DownloadTaskInfo task;
    int result = 0;
    // The worker writes result and task by reference, so both are declared before it and are read
    // only after join, when the thread can no longer touch them.
    std::thread worker([&] { result = net()->DownloadFile(Url("/slow.zip"), m_target.wstring(), &task); });
    // Waiting for the request makes sure that the cancel meets a transfer already under way and
    // not one that has yet to start.
    ASSERT_TRUE(m_server->WaitForRequests(1));
    CancelAllTransfers();
    worker.join();
    // The server is released only after the worker has ended; earlier, the remaining bytes could
    // arrive and compete with the cancel.
    m_server->Release();
    EXPECT_EQ(result, kDownloadFileFailed);
    EXPECT_STREQ(task.errorText, "cancelled: the application is closing");
}

}  // namespace
}  // namespace zq::test
