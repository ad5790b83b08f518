// The internet probes against a loopback server of the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/mac_globe.h"
#include "http_server/http_test_server.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "shell/reachability.h"
#include "support/temp_data_root.h"

namespace {

using platform::MainQueue;

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::BindCurrentThread();
        server_.SetReply("/", {200, "<html>home</html>", "text/html"});
        platform::SetResourceFolder(root_.path().string());
    }
    void TearDown() override { platform::SetResourceFolder(""); }
    void PointAt(const std::string& url) {
        std::ofstream(root_.path() / "Info.json")
            << "{\"CFBundleName\":\"ZQ Studio\",\"ReachabilityProbeURL\":\"" << url
            << "\",\"MakerHomePageURL\":\"" << url << "\"}";
        platform::SetResourceFolder(root_.path().string());
    }
    static std::string ClosedPortUrl() {
        int port;
        {
            zq::test::HttpTestServer closed;
            port = closed.port();
        }
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }

    zq::test::TempDataRoot root_;
    zq::test::HttpTestServer server_;
};

TEST_F(ReachabilityTest, SuccessfulFetchEndsSilentlyAndIdle) {
    PointAt(server_.BaseUrl() + "/");
    Conn probe;
    ::testing::internal::CaptureStderr();
    probe.createConnection();
    ASSERT_NE(probe.theConnection(), nullptr);
    ASSERT_NE(probe.receivedData(), nullptr);
    EXPECT_TRUE(
        MainQueue::PumpUntil([&] { return probe.theConnection() == nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Connection failed"), std::string::npos);
    EXPECT_EQ(probe.receivedData(), nullptr);
    EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(ReachabilityTest, FailedFetchWritesExactlyOneLine) {
    PointAt(ClosedPortUrl());
    Conn probe;
    ::testing::internal::CaptureStderr();
    probe.createConnection();
    EXPECT_TRUE(
        MainQueue::PumpUntil([&] { return probe.theConnection() == nullptr; }, std::chrono::seconds(60)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    const size_t first = log.find("Connection failed! Error ");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Connection failed! Error ", first + 1), std::string::npos);
    EXPECT_EQ(probe.receivedData(), nullptr);
}

TEST_F(ReachabilityTest, ProbeWithoutAddressMakesNoConnection) {
    PointAt("");
    Conn probe;
    probe.createConnection();
    EXPECT_EQ(probe.theConnection(), nullptr);
    EXPECT_EQ(probe.receivedData(), nullptr);
}

TEST_F(ReachabilityTest, EachResponseEmptiesTheBuffer) {
    PointAt(server_.BaseUrl() + "/");
    Conn probe;
    probe.createConnection();
    probe.connectionDidReceiveData("old");
    probe.connectionDidReceiveResponse();
    probe.connectionDidReceiveData("new");
    ASSERT_NE(probe.receivedData(), nullptr);
    EXPECT_EQ(*probe.receivedData(), "new");
    EXPECT_TRUE(
        MainQueue::PumpUntil([&] { return probe.theConnection() == nullptr; }, std::chrono::seconds(60)));
}

TEST_F(ReachabilityTest, DestroyedProbeIgnoresLateCallbacks) {
    PointAt(server_.BaseUrl() + "/");
    {
        Conn probe;
        probe.createConnection();
    }
    MainQueue::Pump();
    EXPECT_TRUE(server_.WaitForRequests(0));
}

TEST_F(ReachabilityTest, ConnectedToInternetFetchesTheHomePage) {
    PointAt(server_.BaseUrl() + "/");
    EXPECT_TRUE(MACGlobe::sharedMACGlobeManager().connectedToInternet());
    server_.SetReply("/", {200, "", "text/html"});
    EXPECT_FALSE(MACGlobe::sharedMACGlobeManager().connectedToInternet());
    PointAt(ClosedPortUrl());
    EXPECT_FALSE(MACGlobe::sharedMACGlobeManager().connectedToInternet());
}

}  // namespace
