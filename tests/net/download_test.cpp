// Downloads: resume at the file's size, interruption and continuation, error statuses that
// must not reach the file, user stop and application exit, and the progress check.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/package_keys.h"
#include "http_server/http_test_server.h"
#include "net/download_task_info.h"
#include "net/network_ctrl.h"
#include "net/transfer_semaphores.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

std::string Payload(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}

class DownloadTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_server = std::make_unique<HttpTestServer>();
        m_content = Payload(20000);
        m_server->ServeFile("/files/model.zip", m_content);
        m_target = m_root->path() / "model.zip";
    }
    std::string Url(const std::string& path = "/files/model.zip") const { return m_server->BaseUrl() + path; }
    NetworkCtrl* net() { return NetworkCtrl::instance(); }

    std::unique_ptr<HttpTestServer> m_server;
    std::string m_content;
    std::filesystem::path m_target;
};

TEST_F(DownloadTest, FreshDownloadWritesWholeFile) {
    DownloadTaskInfo task;
    ASSERT_EQ(net()->DownloadFile(Url(), m_target.wstring(), &task), 0);
    EXPECT_EQ(ReadFileText(m_target), m_content);
    EXPECT_EQ(task.state, 1);
    EXPECT_EQ(task.finished, 1);
    EXPECT_STREQ(task.errorText, "");
    EXPECT_DOUBLE_EQ(task.progress, 1.0);
    EXPECT_EQ(task.bytesDone, 20000);
    EXPECT_FALSE(m_server->LastRequest().HasHeader("Range"));
}

TEST_F(DownloadTest, ExistingBytesAreResumedFromTheirEnd) {
    WriteFileText(m_target, m_content.substr(0, 7000));
    DownloadTaskInfo task;
    task.expectedSize = 20000;
    ASSERT_EQ(net()->DownloadFile(Url(), m_target.wstring(), &task), 0);
    EXPECT_EQ(m_server->LastRequest().Header("Range"), "bytes=7000-");
    EXPECT_EQ(ReadFileText(m_target), m_content);
    EXPECT_EQ(task.bytesTotal, 13000);
    EXPECT_DOUBLE_EQ(task.progress, 1.0);
}

TEST_F(DownloadTest, InterruptedDownloadKeepsPartAndContinuesLater) {
    m_server->DropOnceAfter("/files/model.zip", 5000);
    DownloadTaskInfo first;
    EXPECT_EQ(net()->DownloadFile(Url(), m_target.wstring(), &first), kDownloadFileFailed);
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(first.state, 0);  // a failed transfer leaves the state alone
    EXPECT_STRNE(first.errorText, "");
    EXPECT_EQ(ReadFileText(m_target), m_content.substr(0, 5000));
    EXPECT_NE(TakeLog().find("[url:" + Url() + " curl:18 error:"), std::string::npos);

    DownloadTaskInfo second;
    ASSERT_EQ(net()->DownloadFile(Url(), m_target.wstring(), &second), 0);
    EXPECT_EQ(m_server->LastRequest().Header("Range"), "bytes=5000-");
    EXPECT_EQ(ReadFileText(m_target), m_content);
}

TEST_F(DownloadTest, ErrorStatusIsAFailureAndNeverReachesTheFile) {
    m_server->SetReply("/missing", {404, "<html>not found</html>", "text/html"});
    WriteFileText(m_target, "partial");
    DownloadTaskInfo task;
    EXPECT_EQ(net()->DownloadFile(Url("/missing"), m_target.wstring(), &task), kDownloadFileFailed);
    EXPECT_EQ(ReadFileText(m_target), "partial");

    DownloadTaskInfo pic;
    const auto picture = m_root->path() / "banner.png";
    EXPECT_EQ(net()->DownloadFile_PIC(Url("/missing"), picture.wstring(), &pic), kDownloadPicFailed);
    EXPECT_EQ(pic.state, 2);
    EXPECT_EQ(pic.finished, 1);
    EXPECT_EQ(ReadFileText(picture), "");
    EXPECT_EQ(ErrorChain(2), L"(2703.2701)");
}

TEST_F(DownloadTest, UnopenableTargetsReportTheirCodes) {
    const auto nowhere = (m_root->path() / "no-such-folder" / "f.bin").wstring();
    DownloadTaskInfo task;
    EXPECT_EQ(net()->DownloadFile(Url(), nowhere, &task), kDownloadFileOpenFailed);
    EXPECT_EQ(task.state, 5);
    EXPECT_EQ(task.finished, 1);
    DownloadTaskInfo pic;
    EXPECT_EQ(net()->DownloadFile_PIC(Url(), nowhere, &pic), kDownloadPicOpenFailed);
    EXPECT_EQ(pic.state, 5);
    EXPECT_EQ(m_server->RequestCount(), 0u);
    EXPECT_NE(TakeLog().find(" save path:"), std::string::npos);
}

TEST_F(DownloadTest, PictureDownloadReplacesTheFile) {
    m_server->ServeFile("/pic a+b.png", "PNGDATA");
    const auto picture = m_root->path() / "pic.png";
    WriteFileText(picture, "older and longer content");
    DownloadTaskInfo task;
    ASSERT_EQ(net()->DownloadFile_PIC(Url("/pic%20a+b.png"), picture.wstring(), &task), 0);
    EXPECT_EQ(ReadFileText(picture), "PNGDATA");
    EXPECT_EQ(task.state, 1);
    EXPECT_EQ(m_server->LastRequest().target, "/pic%20a+b.png");
}

TEST_F(DownloadTest, DownloadUrlIsPercentEncodedButKeepsPlus) {
    m_server->ServeFile("/a b+c.zip", "xyz");
    DownloadTaskInfo task;
    ASSERT_EQ(net()->DownloadFile(Url("/a b+c.zip"), m_target.wstring(), &task), 0);
    EXPECT_EQ(m_server->LastRequest().target, "/a%20b+c.zip");
}

// Runs the download on a worker; `act` runs once the server has sent the first bytes.
template <class Act>
int DownloadWhileStalled(NetworkCtrl* net, HttpTestServer& server, const std::string& url,
                         const std::filesystem::path& target, DownloadTaskInfo& task, Act act) {
    server.StallAfter("/files/model.zip", 3000);
    std::atomic<int> result{1};
    std::thread worker([&] { result = net->DownloadFile(url, target.wstring(), &task); });
    for (int i = 0; i < 2000 && task.bytesDone.load() < 3000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    act();
    worker.join();
    server.Release();
    return result;
}

TEST_F(DownloadTest, UserStopEndsTransferAndKeepsReceivedBytes) {
    DownloadTaskInfo task;
    const int result =
        DownloadWhileStalled(net(), *m_server, Url(), m_target, task, [&] { task.userStop = 1; });
    EXPECT_EQ(result, kDownloadFileFailed);
    EXPECT_EQ(task.state, 3);
    EXPECT_EQ(task.finished, 1);
    EXPECT_EQ(ReadFileText(m_target), m_content.substr(0, 3000));
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[User stop download!]"), std::string::npos);
    EXPECT_NE(log.find(" curl:42 "), std::string::npos);
}

TEST_F(DownloadTest, ApplicationExitEndsTransfer) {
    DownloadTaskInfo task;
    const int result = DownloadWhileStalled(net(), *m_server, Url(), m_target, task, [] {
        SignalTransferSemaphore(TransferSemaphore::AppExitSemaphore);
    });
    EXPECT_EQ(result, kDownloadFileFailed);
    EXPECT_EQ(task.state, 4);
    EXPECT_NE(TakeLog().find("[CloseAPP and stop download!]"), std::string::npos);
}

struct ProgressCase {
    const char* name;
    int expected;
    double dlTotal, dlNow;
    double progress;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadProgressTest : public NetTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(DownloadProgressTest, FractionStaysWithinZeroAndOne) {
    const ProgressCase& c = GetParam();
    DownloadTaskInfo task;
    task.expectedSize = c.expected;
    task.progress = 0.5;
    EXPECT_FALSE(NetworkCtrl::DownloadProgressCheck(&task, c.dlTotal, c.dlNow, 0, 0));
    EXPECT_DOUBLE_EQ(task.progress, c.progress);
    EXPECT_EQ(task.bytesDone, static_cast<int32_t>(c.dlNow));
    EXPECT_EQ(task.bytesTotal, static_cast<int32_t>(c.dlTotal));
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, DownloadProgressTest,
    ::testing::Values(ProgressCase{"UnknownTotal", 0, 0, 300, 0.0},         // no division by zero
                      ProgressCase{"OfTransfer", 0, 400, 100, 0.25},        //
                      ProgressCase{"ResumedOfWhole", 1000, 600, 300, 0.7},  // (1000 - 600 + 300) / 1000
                      ProgressCase{"NegativeIsZero", 100, 400, 100, 0.0},   // (100 - 400 + 100) < 0
                      ProgressCase{"AboveOneIsOne", 0, 100, 150, 1.0},
                      // A reply without a length says nothing of the remaining bytes.
                      ProgressCase{"UnknownTotalWithExpectedSize", 1000, 0, 300, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetTest, DownloadCountsBeyond32BitsSaturate) {
    DownloadTaskInfo task;
    EXPECT_FALSE(NetworkCtrl::DownloadProgressCheck(&task, 5e9, 3e9, 0, 0));
    EXPECT_EQ(task.bytesDone, INT32_MAX);
    EXPECT_EQ(task.bytesTotal, INT32_MAX);
    EXPECT_DOUBLE_EQ(task.progress, 0.6);
}

TEST_F(NetTest, DownloadProgressWithAllZeroChangesNothingEvenWhenStopped) {
    DownloadTaskInfo task;
    task.userStop = 1;
    task.progress = 0.25;
    EXPECT_FALSE(NetworkCtrl::DownloadProgressCheck(&task, 0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(task.progress, 0.25);
    EXPECT_EQ(task.state, 0);
    EXPECT_TRUE(NetworkCtrl::DownloadProgressCheck(&task, 10, 1, 0, 0));
    EXPECT_EQ(task.state, 3);
}

}  // namespace
}  // namespace zq::test
