// The account sheet of the real program in a window, with the package's pages, against a
// loopback HTTPS server the test starts in place of the maker's cloud (account form
// interface, tickets, banners, pictures) and of the store lookup: register and log in, see
// the account with its printers, log out; a feedback ticket with a chosen picture; the
// update prompt for a newer published version and none for an older one; the banners on
// the start view. The password never shows in the page, the report or the log.

#ifdef ZQ_TEST_ACCOUNT_DRIVER

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "http_server/http_test_server.h"
#include "http_server/test_certificates.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

constexpr const char* kPassword = "Sesame-42x";

// The form fields of an urlencoded body.
std::map<std::string, std::string> FormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        std::string decoded;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '%' && i + 2 < value.size()) {
                decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += value[i] == '+' ? ' ' : value[i];
            }
        }
        if (!pair.empty()) fields[pair.substr(0, equals)] = decoded;
        start = end + 1;
    }
    return fields;
}

std::string LogTexts(const fs::path& root) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".log") text += FileText(entry.path());
    }
    return text;
}

// The news pictures' colour, which no part of the start view has.
constexpr Rgb kBannerColour{200, 230, 10};

// The maker's services on one loopback HTTPS port: records the account calls by name.
class LoopbackCloud {
public:
    explicit LoopbackCloud(const fs::path& folder)
        : m_certs(folder / "certs", "localhost"),
          m_server(HttpTestServer::TlsFiles{m_certs.good().certFile, m_certs.good().keyFile}) {
        m_server.SetHandler("/morvex/api", [this](const RecordedRequest& r) { return Account(r); });
        m_server.SetHandler("/castrell/api", [this](const RecordedRequest& r) { return Account(r); });
        const std::string base = "https://localhost:" + std::to_string(m_server.port());
        m_server.SetReply("/banner/", {200, R"([{"path":")" + base + R"(/pics/spring.png","url":")" + base +
                                                R"(/news","title":"Spring news"}])"});
        m_server.SetReply("/face/index.php", {200, R"([{"url_pic":")" + base + R"(/pics/howto.png","url":")" +
                                                       base + R"(/video","title":"First print"}])"});
        m_server.ServeFile("/pics/spring.png", SolidPng(64, 32, kBannerColour));
        m_server.ServeFile("/pics/howto.png", SolidPng(40, 30, kBannerColour));
    }
    const fs::path& authority() const { return m_certs.caFile(); }
    std::string host() const { return "localhost:" + std::to_string(m_server.port()); }
    HttpTestServer& server() { return m_server; }
    void PublishVersion(const std::string& version) {
        m_server.SetReply("/lookup", {200, R"({"resultCount":1,"results":[{"version":")" + version +
                                               R"(","releaseNotes":"Faster slicing"}]})"});
        m_server.SetReply("/cn/lookup", {200, R"({"resultCount":1,"results":[{"version":")" + version +
                                                  R"(","releaseNotes":"Faster slicing"}]})"});
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::map<std::string, std::string> Fields(const std::string& apiName) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fields[apiName];
    }

private:
    ScriptedReply Account(const RecordedRequest& request) {
        if (request.target.find("apiName=createTicket") != std::string::npos) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back("createTicket");
            // The ticket service answers its result as text.
            return {200, R"({"result":"0"})"};
        }
        const auto fields = FormFields(request.body);
        const auto name = fields.find("apiName");
        const std::string api = name == fields.end() ? "" : name->second;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(api);
            m_fields[api] = fields;
        }
        if (api == "login") {
            if (fields.count("password") == 0 || fields.at("password") != kPassword)
                return {200, R"({"result":1,"msg":"wrong password"})"};
            return {200, R"({"result":0,"tranId":"T-777","userId":"U-42","username":"ann_m"})"};
        }
        if (api == "getUserInfo")
            return {200, R"({"result":0,"accountInfo":"{\"email\":\"ann@example.org\"}"})"};
        if (api == "getMyDeviceList")
            return {200, R"({"result":0,"list":[{"sn":"ZQ0001","name":"Workshop"}]})"};
        return {200, R"({"result":0})"};
    }

    TestCertificates m_certs;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, std::map<std::string, std::string>> m_fields;
    // Last, so its threads stop before what its handlers write goes.
    HttpTestServer m_server;
};

class AccountWindowTest : public WindowTest {
protected:
    // The user's configuration points every service at the loopback server (once: a later
    // start keeps what the program stored).
    void PointServices() {
        const fs::path config = ConfigFile();
        if (fs::exists(config)) return;
        fs::create_directories(config.parent_path());
        std::ofstream(config) << R"({"Global":{"Thrift":"0"},"Services":{"CloudServiceHost":")"
                              << m_cloud.host() << R"(","AppStoreHost":")" << m_cloud.host() << R"("}})"
                              << "\n";
    }
    void LaunchWith(const std::string& road, std::vector<std::string> environment = {}) {
        PointServices();
        const std::string script = WriteDriverScript(m_root.path() / "account_driver.js",
                                                     "var ROAD = " + road + ";", ZQ_TEST_ACCOUNT_DRIVER);
        environment.push_back("ZQSTUDIO_TEST_PAGE_SCRIPT=" + script);
        environment.push_back("ZQSTUDIO_TEST_CA_FILE=" + m_cloud.authority().string());
        environment.push_back("LANGUAGE=en");
        Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES, environment);
    }
    std::string RunToEnd(std::chrono::milliseconds timeout = 120s) {
        return m_program.WaitForLine({"title account:done", "title account:failed"}, timeout);
    }

    LoopbackCloud m_cloud{m_root.path()};
};

TEST_F(AccountWindowTest, RegisterLogInSeeTheAccountAndLogOut) {
    LaunchWith(std::string("{name: 'account', password: '") + kPassword + "'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    // The page asked for the name and the address before it registered, then logged in.
    const std::vector<std::string> expected = {"checkUsername", "checkEmail", "register", "login"};
    std::vector<std::string> calls;
    for (const std::string& call : m_cloud.Calls())
        if (std::find(expected.begin(), expected.end(), call) != expected.end()) calls.push_back(call);
    EXPECT_EQ(calls, expected);
    const auto registered = m_cloud.Fields("register");
    EXPECT_EQ(registered.at("username"), "ann_m");
    EXPECT_EQ(registered.at("email"), "ann@example.org");
    EXPECT_EQ(registered.at("password"), kPassword);
    EXPECT_EQ(registered.at("cfmPassword"), kPassword);
    EXPECT_EQ(registered.at("md5").size(), 32u);
    EXPECT_EQ(m_cloud.Fields("getUserInfo").at("id"), "U-42");
    EXPECT_EQ(m_cloud.Fields("getMyDeviceList").at("tranId"), "T-777");
    EXPECT_EQ(m_cloud.Fields("logout").at("tranId"), "T-777");
    // What the page showed: "<name>|<e-mail>|<printers>" while logged in, then the form again.
    EXPECT_EQ(Line("title account:in "), "title account:in Logged in as ann_m|E-mail: ann@example.org|ZQ0001")
        << AllLines();
    EXPECT_EQ(Line("title account:out "), "title account:out out|") << AllLines();
    // The stored account is gone after the log-out, and the automatic login is off.
    EXPECT_EQ(JsonText(ConfigFile(), "Global", "UserName"), "");
    EXPECT_EQ(JsonText(ConfigFile(), "Global", "AutoLogin"), "0");
    EXPECT_EQ(CloseAndWait(), 0);
    // The password went to the service only: not to the report, the log or the configuration.
    EXPECT_EQ(AllLines().find(kPassword), std::string::npos);
    EXPECT_EQ(LogTexts(m_root.path()).find(kPassword), std::string::npos);
    EXPECT_EQ(FileText(ConfigFile()).find(kPassword), std::string::npos);
}

// With the automatic login chosen, the next start confirms the stored session with the
// service and the page shows the account without a password typed.
TEST_F(AccountWindowTest, TheAutomaticLoginBringsTheAccountBackAtTheNextStart) {
    LaunchWith(std::string("{name: 'remember', password: '") + kPassword + "'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    EXPECT_EQ(Line("title account:in "), "title account:in Logged in as ann_m") << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(JsonText(ConfigFile(), "Global", "AutoLogin"), "1");
    // The ids are stored enciphered, never as the service sent them.
    EXPECT_EQ(FileText(ConfigFile()).find("T-777"), std::string::npos);

    fs::remove(m_report);
    LaunchWith("{name: 'returning'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    EXPECT_EQ(Line("title account:back "),
              "title account:back Logged in as ann_m|E-mail: ann@example.org|keep")
        << AllLines();
    EXPECT_EQ(m_cloud.Fields("checkLogin").at("tranId"), "T-777");
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(AccountWindowTest, AWrongPasswordIsRefusedInTheServiceWords) {
    LaunchWith("{name: 'wrong', password: 'not-it-at-all'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    EXPECT_EQ(Line("title account:refused "), "title account:refused Log in|wrong password|out")
        << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(AccountWindowTest, AFeedbackTicketCarriesTheChosenPicture) {
    const fs::path picture = m_root.path() / "broken-corner.png";
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n a picture of a corner";
    LaunchWith("{name: 'feedback'}", {"ZQSTUDIO_TEST_OPEN_PANEL=" + picture.string()});
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    ASSERT_TRUE(m_cloud.server().WaitForRequests(1));
    bool found = false;
    for (const RecordedRequest& request : m_cloud.server().Requests()) {
        if (request.target.find("apiName=createTicket") == std::string::npos) continue;
        found = true;
        std::map<std::string, std::string> parts;
        for (const RecordedPart& part : request.parts) parts[part.name] = part.content;
        EXPECT_EQ(parts["subject"], "Corner lifts");
        EXPECT_EQ(parts["description"], "The first layer lifts at one corner.");
        EXPECT_EQ(parts["e_mail"], "ann@example.org");
        EXPECT_EQ(parts["file1"], FileText(picture));
    }
    EXPECT_TRUE(found) << "no ticket reached the server";
    EXPECT_EQ(Line("title account:ticket "), "title account:ticket 1|Thank you: the ticket was sent.")
        << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

struct PromptCase {
    const char* published;
    bool offered;
};

class UpdatePrompt : public AccountWindowTest, public ::testing::WithParamInterface<PromptCase> {};

// The store lookup at the start: a newer published version brings the prompt, an older one
// does not; the page's own check says this is the latest version either way.
TEST_P(UpdatePrompt, ANewerPublishedVersionIsOfferedAndAnOlderIsNot) {
    m_cloud.PublishVersion(GetParam().published);
    LaunchWith("{name: 'update'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    EXPECT_EQ(Line("title account:update "), "title account:update |This is the latest version.")
        << AllLines();
    // The store lookup runs on a thread of its own at the start: waited for request by request.
    bool asked = false;
    for (size_t n = 1; n <= 64 && !asked && m_cloud.server().WaitForRequests(n, 20000); ++n) {
        const RecordedRequest request = m_cloud.server().Requests()[n - 1];
        asked = request.path == "/lookup" || request.path == "/cn/lookup";
    }
    if (GetParam().offered) {
        EXPECT_EQ(WaitForLine("update-prompt ", 30s), std::string("update-prompt ") + GetParam().published);
    } else {
        // The answer came before the end of the road, and a prompt follows it within a second.
        EXPECT_EQ(Line("update-prompt "), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
    if (!GetParam().offered) {
        EXPECT_EQ(Line("update-prompt "), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdatePrompt,
                         ::testing::Values(PromptCase{"999.0.0", true}, PromptCase{"0.0.1", false}));

TEST_F(AccountWindowTest, TheStartViewShowsTheServiceBanners) {
    LaunchWith("{name: 'news'}");
    ASSERT_EQ(RunToEnd(), "title account:done") << AllLines();
    EXPECT_EQ(Line("title account:news "), "title account:news Spring news|First print") << AllLines();
    // The kept pictures, loaded from the data folder through the page scheme.
    EXPECT_EQ(Line("title account:news-pictures "),
              "title account:news-pictures shown 64x32 News picture|shown 40x30 Video picture");
    // The banner's picture spans the news column (240 pixels wide, half as high).
    EXPECT_GT(ScreenshotPixelsNear(WaitForLine("screenshot ", 30s), m_shot, kBannerColour, 16), 240 * 100 / 2)
        << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace

#endif  // ZQ_TEST_ACCOUNT_DRIVER
