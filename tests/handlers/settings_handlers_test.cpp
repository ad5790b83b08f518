// The settings pages' requests through the dispatcher: update mode and versions, consent,
// network test, transport, proxy and feedback, each answer as the page receives it.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/config_store.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/privacy_consent.h"
#include "http_server/loopback_proxy.h"
#include "net/app_update_ctrl.h"
#include "net/network_ctrl.h"
#include "page_test_env.h"

namespace zq::test {
namespace {

// Adds two things to the page fixture: a way to aim the cloud service at the local HTTPS server,
// and the removal of the consent callbacks a test may have installed.
class SettingsHandlersTest : public PageHandlerTest {
protected:
    void TearDown() override {
        // The consent test installs lambdas that hold references to its own local variables. Those
        // are gone once the test body returns, so the callbacks are replaced before anything else
        // can call them.
        SetPrivacyConsentCalls({});
        PageHandlerTest::TearDown();
    }
    // The cloud service host is the HTTPS test server itself.
    std::string PointServiceAtHttps() {
        HttpTestServer& server = Https();
        const std::string host = std::string(kCloudHost) + ":" + std::to_string(server.port());
        WriteKeys(host);
        return "https://" + host;
    }
};

TEST_F(SettingsHandlersTest, UpdateVersionsModeAndState) {
    EXPECT_EQ(Answer("async_update_getcurver"),
              Ok("{\"curver\":\"" + WStringToString(AppUpdateCtrl::instance().GetCurrentVersion()) + "\"}"));
    EXPECT_EQ(Answer("async_update_getnewver"), Ok(R"({"newver":""})"));
    EXPECT_EQ(Answer("async_update_getstate"), Ok(R"({"state":"0"})"));
    EXPECT_EQ(Answer("async_update_getmode"), Ok(R"({"mode":"auto"})"));
    // The mode is stored under a numeric text: "0" stands for automatic, the mode read just above.
    EXPECT_EQ(Global("AutoUpdate"), "0");

    // The comparison is exact: a capital letter, a trailing space or an empty text all give "man".
    // Sending "Auto" first moves the setting away from its initial "auto", so the second entry
    // proves a real switch back.
    const std::pair<const char*, const char*> modes[] = {
        {"Auto", "man"}, {"auto", "auto"}, {"", "man"}, {"manual", "man"}, {"auto ", "man"}};
    for (const auto& [sent, read] : modes) {
        EXPECT_EQ(Answer("async_update_setmode", Params({{"mode", sent}})), Done()) << sent;
        EXPECT_EQ(Answer("async_update_getmode"), Ok(std::string("{\"mode\":\"") + read + "\"}")) << sent;
    }
}

TEST_F(SettingsHandlersTest, PrivacyConsentGoesToTheAccountAndFailureIsTheErrorReply) {
    std::vector<bool> sent;
    bool allowed = false;
    int result = 0;
    // The callback records each value and returns whatever result holds at that moment, so the
    // test can turn later calls into failures without installing new callbacks.
    SetPrivacyConsentCalls({[&](bool value) {
                                sent.push_back(value);
                                return result;
                            },
                            [&] { return allowed; }});
    EXPECT_EQ(Answer("async_set_privacy", Params({{"send", "1"}})), Done());
    EXPECT_EQ(Answer("async_set_privacy", Params({{"send", "true"}})), Done());
    EXPECT_EQ(Answer("async_set_privacy"), Done());
    // Only the text "1" counts as consent here. Both "true" and a missing parameter are passed on
    // as false, and are still answered as done.
    EXPECT_EQ(sent, (std::vector<bool>{true, false, false}));
    // A nonzero result from the account call must reach the page as the error reply rather than be
    // swallowed.
    result = -112;
    EXPECT_EQ(Answer("async_set_privacy", Params({{"send", "1"}})), Error());

    EXPECT_EQ(Answer("async_get_privacy"), Ok(R"({"send":"0"})"));
    allowed = true;
    EXPECT_EQ(Answer("async_get_privacy"), Ok(R"({"send":"1"})"));
}

TEST_F(SettingsHandlersTest, NetworkTestFetchesOnlyTheServicesOwnAddress) {
    const std::string base = PointServiceAtHttps();
    // The reply is registered under the bare path, while the request below carries a query as
    // well.
    Https().SetReply("/castrell/api", {200, "{}"});
    EXPECT_EQ(
        Answer("async_test_net", Params({{"request", base + "/castrell/api?apiName=getBaseplateInfo"}})),
        Ok(R"({"receive":"true"})"));
    const size_t fetched = Https().Requests().size();
    // Exactly one request proves that the answer came from the server; the same count is the
    // baseline for the refused addresses.
    EXPECT_EQ(fetched, 1u);
    // Each address misses the service in its own way: the same server by its number instead of its
    // name, a text that begins with the right base but runs on after the port, another scheme,
    // nothing at all, and plain http. The last is built by cutting the five letters of "https" off
    // the base and putting "http" in front.
    for (const std::string& url :
         {"https://127.0.0.1:" + std::to_string(Https().port()) + "/castrell/api", base + ".evil.test/",
          std::string("file:///etc/passwd"), std::string(""), "http" + base.substr(5)}) {
        EXPECT_EQ(Answer("async_test_net", Params({{"request", url}})), Ok(R"({"receive":""})")) << url;
    }
    // An empty "receive" alone could also mean a failed fetch. The unchanged count shows that none
    // of these addresses reached the server.
    EXPECT_EQ(Https().Requests().size(), fetched);
}

TEST_F(SettingsHandlersTest, TransportModeIsStoredAsTheCloudCallsReadIt) {
    EXPECT_EQ(Answer("async_network_get_mode"), Ok(R"({"thrift":"0"})"));
    EXPECT_EQ(Global("Thrift"), "0");
    // The text is read as a leading whole number and stored as "1" when that is not zero: "7x"
    // gives 7 and so "1", "-2" gives "1", while "abc" and the empty text give 0. The stored value
    // is therefore "0" or "1", not the text that was sent.
    const std::pair<const char*, const char*> cases[] = {{"1", "1"},   {"0", "0"},  {"7x", "1"},
                                                         {"abc", "0"}, {"-2", "1"}, {"", "0"}};
    for (const auto& [sent, stored] : cases) {
        EXPECT_EQ(Answer("async_network_set_mode", Params({{"thrift", sent}})), Done()) << sent;
        EXPECT_EQ(Global("Thrift"), stored) << sent;
        EXPECT_EQ(Answer("async_network_get_mode"), Ok(std::string("{\"thrift\":\"") + stored + "\"}"));
    }
}

TEST_F(SettingsHandlersTest, ProxySettingsRoundTripWithoutThePassword) {
    EXPECT_EQ(Answer("async_network_proxy_curl_getenbale"), Ok(R"({"enable":"0"})"));
    EXPECT_EQ(Answer("async_network_proxy_curl_setenbale", Params({{"enable", "1"}})), Done());
    EXPECT_EQ(Answer("async_network_proxy_curl_getenbale"), Ok(R"({"enable":"1"})"));
    // Sent while the proxy is on, so the "0" read back shows that "yes" switched it off rather
    // than being ignored.
    EXPECT_EQ(Answer("async_network_proxy_curl_setenbale", Params({{"enable", "yes"}})), Done());
    EXPECT_EQ(Answer("async_network_proxy_curl_getenbale"), Ok(R"({"enable":"0"})"));

    // The user name ends in a two-byte UTF-8 character. It has to survive the conversion to the
    // wide text NetworkCtrl works with and back to the page.
    EXPECT_EQ(Answer("async_network_proxy_curl_setproxy", Params({{"url", "proxy.test"},
                                                                  {"port", "3128"},
                                                                  {"user", "ann\xC3\xA9"},
                                                                  {"password", "s3cret"}})),
              Done());
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok("{\"url\":\"proxy.test\",\"port\":\"3128\",\"user\":\"ann\xC3\xA9\",\"password\":\"\"}"));
    std::string url;
    int port = 0;
    std::wstring user, password;
    // The page's answer leaves the password empty, so the stored one can only be checked by asking
    // NetworkCtrl directly.
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"s3cret");
    // The page never saw the password: saving the form again for the same proxy keeps it.
    EXPECT_EQ(
        Answer("async_network_proxy_curl_setproxy",
               Params({{"url", "proxy.test"}, {"port", "3128"}, {"user", "ann\xC3\xA9"}, {"password", ""}})),
        Done());
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"s3cret");
    // Another proxy does not inherit it: its password has to be typed.
    EXPECT_EQ(
        Answer(
            "async_network_proxy_curl_setproxy",
            Params({{"url", "proxy2.test"}, {"port", "8080x"}, {"user", "ann\xC3\xA9"}, {"password", ""}})),
        Done());
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(url, "proxy2.test");
    // Only the leading digits count: "8080x" is stored as 8080.
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(password, L"");
    EXPECT_EQ(
        Answer(
            "async_network_proxy_curl_setproxy",
            Params({{"url", "proxy2.test"}, {"port", "8080"}, {"user", "ann\xC3\xA9"}, {"password", "two"}})),
        Done());
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"two");
    // Another user with no password has none.
    EXPECT_EQ(Answer("async_network_proxy_curl_setproxy",
                     Params({{"url", "proxy2.test"}, {"port", "abc"}, {"user", "bob"}})),
              Done());
    // A port without digits, such as "abc", is accepted and shown to the page as an empty text,
    // not as 0.
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok(R"({"url":"proxy2.test","port":"","user":"bob","password":""})"));
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"");
    // The log is taken once, at the end, so the search covers all the saves and reads above.
    EXPECT_EQ(TakeLog().find("s3cret"), std::string::npos);
}

// A restart reads the configuration file again: the page is shown the saved host, port and
// user, never the password, and saving the form unchanged keeps the stored password.
TEST_F(SettingsHandlersTest, ProxySettingsAreShownAgainAfterARestart) {
    // The page asks at every start; none stored is the default, not a failure.
    TakeLog();
    // The log was emptied just before, so the check below concerns this one read of an unset
    // proxy.
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok(R"({"url":"","port":"","user":"","password":""})"));
    EXPECT_EQ(TakeLog().find("[!]error"), std::string::npos);
    EXPECT_EQ(
        Answer("async_network_proxy_curl_setproxy",
               Params({{"url", "proxy.test"}, {"port", "3128"}, {"user", "ann"}, {"password", "s3cret"}})),
        Done());
    EXPECT_EQ(Answer("async_network_proxy_curl_setenbale", Params({{"enable", "1"}})), Done());
    // Throws away the settings held in memory. What is read next can only come from the file,
    // which proves that the two requests above wrote it.
    ResetConfigTree();
    ASSERT_EQ(ReadConfigFile(), 0);
    EXPECT_EQ(Answer("async_network_proxy_curl_getenbale"), Ok(R"({"enable":"1"})"));
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok(R"({"url":"proxy.test","port":"3128","user":"ann","password":""})"));
    // What the page sends back from the fields it was shown.
    EXPECT_EQ(Answer("async_network_proxy_curl_setproxy",
                     Params({{"url", "proxy.test"}, {"port", "3128"}, {"user", "ann"}, {"password", ""}})),
              Done());
    // A second restart after the form came back with an empty password: the kept password must be
    // in the file, not just in memory.
    ResetConfigTree();
    ASSERT_EQ(ReadConfigFile(), 0);
    std::string url;
    int port = 0;
    std::wstring user, password;
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(url, "proxy.test");
    EXPECT_EQ(port, 3128);
    EXPECT_EQ(password, L"s3cret");
    EXPECT_EQ(TakeLog().find("s3cret"), std::string::npos);
}

TEST_F(SettingsHandlersTest, ProxyPortOutOfRangeIsRefusedAndChangesNothing) {
    // Stored directly, past the page, as the known state that the refused requests must leave
    // alone.
    NetworkCtrl::Proxy_Curl_SetProxy("keep.test", 81, L"u", L"p");
    // 65536 is one above the highest port, -1 is below the lowest, and 99999999999 does not fit a
    // 32-bit integer, so it must not wrap into something that looks valid.
    for (const char* port : {"65536", "-1", "99999999999"}) {
        EXPECT_EQ(Answer("async_network_proxy_curl_setproxy",
                         Params({{"url", "x.test"}, {"port", port}, {"user", "v"}, {"password", "w"}})),
                  Error())
            << port;
        // Testing refuses the same ports as saving, and does so before any outcome dialog; the
        // check after the loop finds none shown.
        EXPECT_EQ(Answer("async_network_proxy_curl_test", Params({{"url", "x.test"}, {"port", port}})),
                  Error());
    }
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok(R"({"url":"keep.test","port":"81","user":"u","password":""})"));
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(SettingsHandlersTest, ProxyTestShowsTheOutcomeThenAnswersAndRestoresTheSettings) {
    PointServiceAtHttps();
    Https().SetReply("/castrell/api", {200, "{\"code\":0}"});
    LoopbackProxy proxy;
    // The proxy wants the user and password as a Basic header, so a successful test proves that
    // the right password was sent.
    proxy.RequireAuthorization("Basic " + Base64("tester:pw"));
    NetworkCtrl::Proxy_Curl_SetProxy("127.0.0.1", proxy.port(), L"tester", L"pw");
    // The page sends no password for the stored proxy: the stored one is used.
    EXPECT_EQ(
        Answer("async_network_proxy_curl_test",
               Params({{"url", "127.0.0.1"}, {"port", std::to_string(proxy.port())}, {"user", "tester"}})),
        Ok(R"({"test":"1"})"));
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    // The message is a single space; the outcome itself is carried by the informative text.
    EXPECT_EQ(m_dialogs->shown[0].messageText, L" ");
    EXPECT_EQ(m_dialogs->shown[0].informativeText, TranslateText(L"Connection Success"));
    EXPECT_EQ(proxy.Requests().size(), 1u);
    // Stores a proxy unlike the one tested next, so settings left behind by that test would show
    // in the final read.
    NetworkCtrl::Proxy_Curl_SetProxy("old.proxy", 8080, L"tester", L"pw");

    // Borrows a port from a proxy that ends with the inner block. Nothing listens there
    // afterwards, so the connection fails.
    int closedPort;
    {
        LoopbackProxy gone;
        closedPort = gone.port();
    }
    // A failed connection is still an answer, "0", with its own dialog. The error reply is for
    // requests refused outright, such as a port out of range.
    EXPECT_EQ(Answer("async_network_proxy_curl_test",
                     Params({{"url", "127.0.0.1"}, {"port", std::to_string(closedPort)}, {"user", "u"}})),
              Ok(R"({"test":"0"})"));
    ASSERT_EQ(m_dialogs->shown.size(), 2u);
    EXPECT_EQ(m_dialogs->shown[1].informativeText, TranslateText(L"ERROR: Connection Failed"));
    EXPECT_EQ(Answer("async_network_proxy_curl_getproxy"),
              Ok(R"({"url":"old.proxy","port":"8080","user":"tester","password":""})"));
    // The proxy was never enabled here, and testing one, whether it worked or not, must not leave
    // it switched on.
    EXPECT_EQ(Answer("async_network_proxy_curl_getenbale"), Ok(R"({"enable":"0"})"));
}

TEST_F(SettingsHandlersTest, AnotherProxyIsTestedWithoutTheStoredPasswordUnlessOneIsTyped) {
    PointServiceAtHttps();
    Https().SetReply("/castrell/api", {200, "{\"code\":0}"});
    // Both proxies run on the same host and expect the same user but different passwords, so the
    // port alone has to be enough to tell them apart.
    LoopbackProxy stored;
    stored.RequireAuthorization("Basic " + Base64("tester:s3cret"));
    NetworkCtrl::Proxy_Curl_SetProxy("127.0.0.1", stored.port(), L"tester", L"s3cret");
    LoopbackProxy other;
    other.RequireAuthorization("Basic " + Base64("tester:typed"));
    const std::string otherPort = std::to_string(other.port());
    // Host and user match the stored proxy and only the port differs. Without a typed password the
    // proxy turns the test down.
    EXPECT_EQ(Answer("async_network_proxy_curl_test",
                     Params({{"url", "127.0.0.1"}, {"port", otherPort}, {"user", "tester"}})),
              Ok(R"({"test":"0"})"));
    EXPECT_EQ(
        Answer("async_network_proxy_curl_test",
               Params({{"url", "localhost"}, {"port", std::to_string(stored.port())}, {"user", "tester"}})),
        Ok(R"({"test":"0"})"));
    EXPECT_EQ(
        Answer(
            "async_network_proxy_curl_test",
            Params({{"url", "127.0.0.1"}, {"port", otherPort}, {"user", "tester"}, {"password", "typed"}})),
        Ok(R"({"test":"1"})"));
    // Both proxies must have been contacted, or the loop below would pass without having looked at
    // a single header.
    EXPECT_FALSE(other.Requests().empty());
    // The stored proxy named by another address is another proxy as well.
    EXPECT_FALSE(stored.Requests().empty());
    // Neither proxy may have received the stored password, not even the one it belongs to, since
    // that was only addressed by its other name.
    for (const LoopbackProxy* proxy : {&stored, &other})
        for (const auto& request : proxy->Requests())
            EXPECT_EQ(request.proxyAuthorization.find(Base64("tester:s3cret")), std::string::npos);
}

TEST_F(SettingsHandlersTest, FeedbackCarriesOnlyPicturesChosenInThePanel) {
    PointServiceAtHttps();
    Https().SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
    // Two files that both exist and both end in .png. The one difference that matters is that only
    // the first goes through the open panel.
    const std::filesystem::path chosen = m_root->path() / "shot.png";
    const std::filesystem::path secret = m_root->path() / "secret.png";
    WriteFileText(chosen, std::string("\x89PNG\r\n\x1a\n", 8) + "chosen");
    WriteFileText(secret, "private");

    // Queues a single answer for the panel. The first selection uses it up; the second finds none
    // and gets the error reply, yet the picture chosen earlier can still be sent.
    m_panels->openAnswers.push_back(std::vector<std::wstring>{chosen.wstring()});
    EXPECT_EQ(Answer("async_feedback_select_pic"), Ok("{\"pic\":\"" + chosen.string() + "\"}"));
    ASSERT_EQ(m_panels->openRequests.size(), 1u);
    EXPECT_EQ(m_panels->openRequests[0].allowedFileTypes,
              (std::vector<std::wstring>{L"png", L"jpg", L"bmp"}));
    EXPECT_FALSE(m_panels->openRequests[0].multipleSelection);
    EXPECT_EQ(Answer("async_feedback_select_pic"), Error());

    // The first picture path was never chosen in the panel. It is left out without failing the
    // request, so the feedback still goes through and is answered as done.
    EXPECT_EQ(Answer("async_feedback_normal", Params({{"subject", "Jam \xC3\xA9"},
                                                      {"description", "stuck"},
                                                      {"email", "me@example.org"},
                                                      {"sn", "SN9"},
                                                      {"picpath1", secret.string()},
                                                      {"picpath3", chosen.string()}})),
              Done());
    const RecordedRequest request = Https().LastRequest();
    std::vector<std::string> files;
    std::string subject, serial;
    // Parts with a file name are the attached pictures; the others are form fields, picked out by
    // name.
    for (const RecordedPart& part : request.parts) {
        if (!part.filename.empty()) files.push_back(part.name + "=" + part.content);
        if (part.name == "subject") subject = part.content;
        if (part.name == "sn") serial = part.content;
    }
    // The chosen picture came in as picpath3 and goes out as file3: leaving out the first one does
    // not renumber the rest.
    EXPECT_EQ(files, (std::vector<std::string>{"file3=" + std::string("\x89PNG\r\n\x1a\n", 8) + "chosen"}));
    EXPECT_EQ(subject, "Jam \xC3\xA9");
    EXPECT_EQ(serial, "SN9");

    // Moves the service to a port where nothing answers, so the feedback cannot be delivered and
    // the page has to be told.
    WriteKeys(std::string(kCloudHost) + ":" + std::to_string(m_closedPort));
    EXPECT_EQ(Answer("async_feedback_normal", Params({{"subject", "s"}})), Error());
}

}  // namespace
}  // namespace zq::test
