// The program's own logins against the loopback account service's form interface: a link
// handed to the running program, the automatic login and a link's login one after the other,
// and the shutdown's stop of a login in flight.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/cloud_calls.h"
#include "common/config_store.h"
#include "common/page_flags.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "handlers/account_logins.h"
#include "handlers/page_worker.h"
#include "page_test_env.h"
#include "printjob/print_config.h"

namespace zq::test {
namespace {

const wchar_t* kBeaLink = L"zqstudio://?tranID:t-bea&userID:u-bea&username:Bea&modelID:1&fID:2&listtype:3";

// The form interface's login check: Bea's session is named at once; Ann's answers once the
// gate is open. Every check records its transaction id and whether the gate was open then.
class AccountLogins : public PageHandlerTest {
protected:
    struct Check {
        std::string tranId;
        bool gateOpen;
    };

    void SetUp() override {
        PageHandlerTest::SetUp();
        WriteConfigValue("Global", "Thrift", "0", true);
        Https().SetHandler(kCloudAccountPath,
                           [this](const RecordedRequest& request) { return Answer(request); });
        PointKeys();
        m_config = CPrintConfig::instance();
    }
    void TearDown() override {
        OpenGate();
        JoinAccountLogins();
        PageLoadedFlag.store(0);
        PageHandlerTest::TearDown();
        m_config->m_bLoggedIn = false;
        m_config->SetURLSchemeString(L"");
    }

    ScriptedReply Answer(const RecordedRequest& request) {
        const bool ann = request.body.find("tranId=t-ann") != std::string::npos;
        std::unique_lock lock(m_mutex);
        m_checks.push_back({ann ? "t-ann" : "t-bea", m_gateOpen});
        m_changed.notify_all();
        if (!ann) return {200, R"({"result":0,"userID":"u-bea","username":"Bea"})"};
        m_changed.wait(lock, [this] { return m_gateOpen; });
        return {200, R"({"result":0,"userID":"u-ann","username":"Ann"})"};
    }
    void OpenGate() {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    bool WaitForChecks(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_checks.size() >= count; });
    }
    std::vector<Check> Checks() {
        std::lock_guard lock(m_mutex);
        return m_checks;
    }
    // Ann logged in by an earlier run, logged in again automatically.
    void StoredAnn() {
        ASSERT_EQ(m_config->SaveUserIDToConfig("u-ann"), 0);
        ASSERT_EQ(m_config->SaveTranIDToConfig("t-ann"), 0);
        ASSERT_EQ(m_config->SaveUserNameToConfig("Ann"), 0);
        WriteConfigValue("Global", "AutoLogin", "1", true);
    }
    std::string StoredUserId() {
        std::string id = "<none>";
        m_config->LoadUserIDFromConfig(id);
        return id;
    }
    // The page events that begin with `head`.
    std::vector<std::string> EventsStartingWith(const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& event : Events())
            if (event.rfind(head, 0) == 0) out.push_back(event);
        return out;
    }
    std::vector<std::string> Questions() {
        std::vector<std::string> out;
        for (const ScriptedDialogs::Shown& shown : m_dialogs->shown)
            out.push_back(WStringToString(shown.messageText + L"|" + shown.informativeText));
        return out;
    }

    CPrintConfig* m_config = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_gateOpen = false;
    std::vector<Check> m_checks;
};

TEST_F(AccountLogins, ALinkHandedToTheRunningProgramActsAtOnce) {
    PageLoadedFlag.store(1);
    m_dialogs->answers.push_back({0});
    AcceptDeepLink(kBeaLink);
    JoinAccountLogins();
    ASSERT_EQ(Checks().size(), 1u);
    EXPECT_EQ(Checks()[0].tranId, "t-bea");
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_NE(Questions()[0].find("Bea"), std::string::npos) << Questions()[0];
    EXPECT_EQ(EventsStartingWith("SYNC.Login("),
              std::vector<std::string>{"SYNC.Login('u-bea','t-bea','Bea');"});
    EXPECT_EQ(EventsStartingWith("SYNC.webToModel("),
              std::vector<std::string>{"SYNC.webToModel('3','1','2');"});
    EXPECT_EQ(StoredUserId(), "u-bea");
}

TEST_F(AccountLogins, ALinkHandedOverBeforeThePageHasLoadedWaitsForIt) {
    m_dialogs->answers.push_back({0});
    AcceptDeepLink(kBeaLink);
    JoinAccountLogins();
    EXPECT_TRUE(Checks().empty());
    EXPECT_TRUE(EventsStartingWith("SYNC.").empty());
    EXPECT_EQ(PageEnvironment::Answer("async_web_load_finished"), Done());
    JoinAccountLogins();
    ASSERT_EQ(Checks().size(), 1u);
    EXPECT_EQ(EventsStartingWith("SYNC.webToModel("),
              std::vector<std::string>{"SYNC.webToModel('3','1','2');"});
    EXPECT_EQ(StoredUserId(), "u-bea");
}

TEST_F(AccountLogins, TheLinksLoginWaitsForTheAutomaticOneAndTheAnsweredAccountStays) {
    StoredAnn();
    m_dialogs->answers.push_back({0});
    m_config->SetURLSchemeString(kBeaLink);
    // The page loads: the automatic login's check for Ann is held at the service.
    Send("async_web_load_finished");
    ASSERT_TRUE(WaitForChecks(1));
    EXPECT_EQ(Checks()[0].tranId, "t-ann");
    OpenGate();
    WaitForWorkers();
    JoinAccountLogins();
    const std::vector<Check> checks = Checks();
    ASSERT_EQ(checks.size(), 2u);
    // The link's check went out only after Ann's was answered.
    EXPECT_EQ(checks[1].tranId, "t-bea");
    EXPECT_TRUE(checks[1].gateOpen);
    EXPECT_EQ(EventsStartingWith("SYNC.Login("),
              (std::vector<std::string>{"SYNC.Login('u-ann','t-ann','Ann');",
                                        "SYNC.Login('u-bea','t-bea','Bea');"}));
    // The switch names both accounts; the user's "YES" holds.
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_NE(Questions()[0].find("Ann"), std::string::npos) << Questions()[0];
    EXPECT_NE(Questions()[0].find("Bea"), std::string::npos) << Questions()[0];
    EXPECT_EQ(StoredUserId(), "u-bea");
    EXPECT_TRUE(m_config->m_bLoggedIn);
}

TEST_F(AccountLogins, ARefusedSwitchLeavesTheAutomaticLoginsAccount) {
    StoredAnn();
    m_config->SetURLSchemeString(kBeaLink);
    OpenGate();
    EXPECT_EQ(PageEnvironment::Answer("async_web_load_finished"), Done());
    JoinAccountLogins();
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(EventsStartingWith("SYNC.Login("),
              std::vector<std::string>{"SYNC.Login('u-ann','t-ann','Ann');"});
    EXPECT_TRUE(EventsStartingWith("SYNC.webToModel(").empty());
    EXPECT_EQ(StoredUserId(), "u-ann");
}

TEST_F(AccountLogins, TheShutdownEndsALoginInFlightWithoutWaitingForTheService) {
    StoredAnn();
    StartAutomaticLogin();
    ASSERT_TRUE(WaitForChecks(1));
    // As the shutdown does before it stops the logins.
    for (int i = 0; i < 500; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    StopAccountLogins();
    EXPECT_EQ(RunningPageWorkers(), 0u);
    {
        std::lock_guard lock(m_mutex);
        EXPECT_FALSE(m_gateOpen);  // the service never answered
    }
    EXPECT_TRUE(EventsStartingWith("SYNC.Login(").empty());
    EXPECT_FALSE(m_config->m_bLoggedIn);
    DrainExitSignals();
}

}  // namespace
}  // namespace zq::test
