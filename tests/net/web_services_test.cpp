// The web services of the maker against the loopback HTTPS server: the update check, the
// feedback and crash tickets, the banner and video lists with their pictures, and what
// the settings pages' requests compute.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <map>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "http_server/http_test_server.h"
#include "http_server/test_certificates.h"
#include "net/app_update_ctrl.h"
#include "net/feedback_ticket.h"
#include "net/network_ctrl.h"
#include "net/settings_replies.h"
#include "net/transfer_settings.h"
#include "net/web_ctrl.h"
#include "net_test_env.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"

namespace zq::test {
namespace {

// Connects the program's web addresses to a local TLS server and gives each test its own resource
// folder. The global settings changed in SetUp are put back in TearDown, so a new one needs an
// entry in both.
class WebServicesTest : public NetTest {
protected:
    // The certificates are made once and shared by the tests of a suite. They are issued for
    // "localhost", which is why the addresses below use that name.
    static void SetUpTestSuite() {
        s_folder = new TempDataRoot();
        s_certs = new TestCertificates(s_folder->path() / "certs", "localhost");
    }
    static void TearDownTestSuite() {
        // The certificate files live inside s_folder, so their owner goes first.
        delete s_certs;
        delete s_folder;
    }
    void SetUp() override {
        NetTest::SetUp();
        // The old value must be saved before InitSystemTempPath() runs, because TearDown restores
        // it from here.
        m_previousRoot = SystemTempPath;
        InitSystemTempPath();
        m_server = std::make_unique<HttpTestServer>(
            HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile});
        // The port is known only once the server exists, so the address can be built and written
        // to the keys only after it.
        m_host = "localhost:" + std::to_string(m_server->port());
        WriteKeys(m_host);
        SetTransferTestTrust({s_certs->caFile().string(), {}});
        // The space in the folder name is deliberate input: it must come out as "%20" when a
        // default picture's path is turned into an address.
        m_resources = m_root->path() / "Resources dir";
        std::filesystem::create_directories(m_resources);
        // Version 3.1.4 from this file is what the update page and both kinds of ticket are
        // expected to report.
        WriteFileText(m_resources / "Info.json",
                      "{\"CFBundleName\":\"ZQ Studio\",\"CFBundleShortVersionString\":\"3.1.4\"}");
        WriteFileText(m_resources / "banner_default.jpg", "B");
        WriteFileText(m_resources / "video_default.jpg", "V");
        platform::SetResourceFolder(m_resources.string());
        // Empty sources and an empty list of chosen pictures keep one test's printer, session or
        // permitted files from leaking into the next.
        SetFeedbackTicketSources({});
        ForgetUserChosenPictures();
    }
    void TearDown() override {
        // Picture downloads run in the background and can outlast the call that started them. They
        // have to finish before the server, the trust settings and the folders they use are taken
        // away.
        WebCtrl::instance()->WaitForPictureDownloads();
        m_server.reset();
        ClearTransferTestTrust();
        platform::SetResourceFolder("");
        SetFeedbackTicketSources({});
        ForgetUserChosenPictures();
        NetTest::TearDown();
        SystemTempPath = m_previousRoot;
    }
    std::string Base() const { return "https://" + m_host; }
    std::wstring DataFile(const std::wstring& relative) const {
        return GetConfigFilePath(false) + L"/" + relative;
    }

    static inline TempDataRoot* s_folder = nullptr;
    static inline TestCertificates* s_certs = nullptr;
    std::unique_ptr<HttpTestServer> m_server;
    std::string m_host;
    std::filesystem::path m_resources;
    std::wstring m_previousRoot;
};

// --- Update check -------------------------------------------------------------------------

struct UpdateCase {
    const char* name;
    std::string reply;
    // When this is not 0, the three members after it hold the values set before the call, since a
    // failed check must leave them alone.
    int result;
    std::wstring version;
    std::wstring fileName;
    std::vector<std::wstring> notes;
};

class UpdateCheck : public WebServicesTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateCheck, ReadsTheServersAnswer) {
    const UpdateCase& c = GetParam();
    m_server->SetReply("/update/", {200, c.reply});
    AppUpdateCtrl& update = AppUpdateCtrl::instance();
    // These values make both outcomes visible. A failed check keeps them, while a successful one
    // replaces all three: "PlainWordsNote" ends with an empty list, not with "kept".
    update.version = L"old";
    update.fileName = L"old.zip";
    update.notes = {L"kept"};
    TakeLog();
    EXPECT_EQ(update.GetUpdateInfo(), c.result);
    EXPECT_EQ(update.version, c.version);
    EXPECT_EQ(update.fileName, c.fileName);
    EXPECT_EQ(update.notes, c.notes);
    const RecordedRequest request = m_server->LastRequest();
    // Only the start of the target is compared; what follows the "r" is left open.
    EXPECT_EQ(request.target.rfind("/update/?os=mac&r", 0), 0u) << request.target;
    if (c.result != 0) {
        EXPECT_NE(TakeLog().find("(GetUpdateInfo)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateCheck,
    ::testing::Values(
        UpdateCase{
            "Full",
            R"({"Status":"success","Version":"2.1","MD5":"ab","URL":"https://h/pkg/app21.zip","NOTE":"[\"a\",\"b\"]"})",
            0,
            L"2.1",
            L"app21.zip",
            {L"a", L"b"}},
        UpdateCase{
            "PlainWordsNote",
            R"({"Status":"success","version":"2.2","MD5":"ab","URL":"https://h/pkg/app22.zip","NOTE":"fixes"})",
            0,
            L"2.2",
            L"app22.zip",
            {}},
        UpdateCase{
            "NotesSkipNonTexts",
            R"({"status":"success","version":"2.3","md5":"ab","url":"https://h/p/x.zip","NOTE":"[1,\"c\"]"})",
            0,
            L"2.3",
            L"x.zip",
            {L"c"}},
        UpdateCase{"Refused",
                   R"({"Status":"failed","version":"9","MD5":"ab","URL":"https://h/a.zip"})",
                   -111,
                   L"old",
                   L"old.zip",
                   {L"kept"}},
        UpdateCase{"StatusCaseMatters",
                   R"({"Status":"Success","version":"9","MD5":"ab","URL":"https://h/a.zip"})",
                   -111,
                   L"old",
                   L"old.zip",
                   {L"kept"}},
        UpdateCase{
            "NoUrl", R"({"Status":"success","version":"9","MD5":"ab"})", -111, L"old", L"old.zip", {L"kept"}},
        UpdateCase{"NotJson", "<html>busy</html>", -111, L"old", L"old.zip", {L"kept"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebServicesTest, UpdateModeAndPageReplies) {
    // Asking for the mode with nothing stored answers "auto" and leaves "0" in the configuration,
    // as the read below shows. So 0 stands for automatic.
    EXPECT_EQ(UpdateReply_GetMode(), "{\"mode\":\"auto\"}");
    std::string stored;
    ASSERT_EQ(ReadConfigValue("Global", "AutoUpdate", stored), 0);
    EXPECT_EQ(stored, "0");
    // The word is compared with its case: "Auto" is not recognised and switches to manual, while
    // "auto" gives 0.
    UpdateRequest_SetMode("Auto");
    EXPECT_EQ(UpdateReply_GetMode(), "{\"mode\":\"man\"}");
    UpdateRequest_SetMode("auto");
    EXPECT_EQ(AppUpdateCtrl::instance().GetAutoUpdate(), 0);
    // A stored number outside the two modes is returned as it is, not forced to 0 or 1.
    WriteConfigValue("Global", "AutoUpdate", "7", true);
    EXPECT_EQ(AppUpdateCtrl::instance().GetAutoUpdate(), 7);
    EXPECT_EQ(UpdateReply_GetCurrentVersion(), "{\"curver\":\"3.1.4\"}");
    EXPECT_EQ(UpdateReply_GetNewVersion(), "{\"newver\":\"\"}");
    EXPECT_EQ(UpdateReply_GetState(), "{\"state\":\"0\"}");
    // None of the page replies above may contact the server; they answer from local state.
    EXPECT_TRUE(m_server->Requests().empty());
}

// --- Tickets ------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> TextParts(const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> parts;
    // A part with a file name is an attachment and is left out. The others keep the order in which
    // they arrived, which callers rely on when they compare whole lists or use indexes.
    for (const RecordedPart& part : request.parts)
        if (part.filename.empty()) parts.emplace_back(part.name, part.content);
    return parts;
}

TEST_F(WebServicesTest, FeedbackTicketWithTwoPicturesArrivesWithEveryField) {
    m_server->SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
    // Supplying the sources as functions fixes the session, printer and firmware values, so the
    // ticket does not depend on the state of the program.
    FeedbackTicketSources sources;
    sources.loggedIn = [] { return true; };
    sources.loadTranId = [](std::string& id) {
        id = "TRAN-SECRET-1";
        return 0;
    };
    sources.printerDisplayName = [] { return std::string("Lumra Mini"); };
    sources.readFirmwareVariable = [](uint32_t& v) {
        // The version is packed one number to a byte: 0x02, 0x0A and 0x03 become "2.10.3" in the
        // gui_version field. The middle byte shows that the numbers are written in decimal.
        v = 0x00020A03u;
        return true;
    };
    SetFeedbackTicketSources(sources);
    const std::filesystem::path pic1 = m_root->path() / "a.png";
    const std::filesystem::path pic3 = m_root->path() / "c.jpg";
    WriteFileText(pic1, std::string("\x89PNG\r\n\x1a\n", 8) + "one");
    WriteFileText(pic3, "\xFF\xD8jpeg");
    // A picture is attached only if it was registered as chosen, so both existing files are
    // announced before the ticket is sent.
    FeedbackReply_SelectedPicture(pic1.wstring());
    FeedbackReply_SelectedPicture(pic3.wstring());
    TakeLog();
    // The middle picture does not exist. The ticket is still sent, the missing file is logged, and
    // the others keep their slot numbers, which gives file1 and file3 with no file2.
    ASSERT_EQ(
        NetworkCtrl::instance()->Feedback_SendNormal(
            L"Subj \u00e9", L"It jams", L"me@example.org", "SN123",
            FeedbackPicturePaths(pic1.wstring(), (m_root->path() / "missing.png").wstring(), pic3.wstring())),
        0);
    const RecordedRequest request = m_server->LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target.rfind("/morvex/api?apiName=createTicket&", 0), 0u);
    // What follows the first '&' has to be a number, at most 999998. If it does not start with
    // one, std::stoi throws and the test fails.
    const std::string suffix = request.target.substr(request.target.find('&') + 1);
    EXPECT_LE(std::stoi(suffix), 999998);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"e_mail", "me@example.org"},   {"subject", "Subj \xC3\xA9"},
        {"description", "It jams"},     {"tran_id", "TRAN-SECRET-1"},
        {"client_type", "Mac"},         {"system_version", WStringToString(GetOSVersionString())},
        {"software_type", "zq"},        {"software_version", "3.1.4"},
        {"printer_type", "Lumra Mini"}, {"sn", "SN123"},
        {"gui_version", "2.10.3"},
    };
    EXPECT_EQ(TextParts(request), expected);
    std::vector<RecordedPart> files;
    for (const RecordedPart& part : request.parts)
        if (!part.filename.empty()) files.push_back(part);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "file1");
    EXPECT_EQ(files[0].content, std::string("\x89PNG\r\n\x1a\n", 8) + "one");
    // The attachment gets a name starting with "pic" and keeps only the extension of the user's
    // file, so the local name a.png is not sent.
    EXPECT_EQ(files[0].filename.rfind("pic", 0), 0u);
    EXPECT_EQ(files[0].filename.substr(files[0].filename.size() - 4), ".png");
    EXPECT_EQ(files[0].contentType, "image/png");
    EXPECT_EQ(files[1].name, "file3");
    EXPECT_EQ(files[1].content, "\xFF\xD8jpeg");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("upload_file,file not found ="), std::string::npos);
    // The log may show that a session id was sent, but not its value.
    EXPECT_NE(log.find("tran_id ="), std::string::npos);
    EXPECT_EQ(log.find("TRAN-SECRET-1"), std::string::npos);
}

TEST_F(WebServicesTest, FeedbackTicketCarriesOnlyPicturesTheUserChose) {
    m_server->SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
    const std::filesystem::path secret = m_root->path() / "secret.txt";
    const std::filesystem::path chosen = m_root->path() / "ok.png";
    WriteFileText(secret, "private");
    WriteFileText(chosen, "png");
    FeedbackReply_SelectedPicture(chosen.wstring());
    std::wstring logFile;
    GetLogPath(logFile, true);
    CreateDir(GetConfigFilePath(false) + L"/Log");
    WriteFileText(std::filesystem::path(WStringToString(logFile)), "log lines\n");
    // This path reaches the unchosen file by a detour through "..". Writing the path differently
    // must not get it past the check against the chosen pictures.
    const std::wstring sneaky = (m_root->path() / "sub" / ".." / "secret.txt").wstring();
    // The four slots hold an unchosen file, the program's log, the detour and a chosen picture.
    // Slots 1 and 3 are refused, slot 4 lies beyond the three that are read, and only file2
    // remains. The ticket itself still succeeds.
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendNormal(
                  L"s", L"d", L"", "", {secret.wstring(), logFile, sneaky, chosen.wstring()}),
              0);
    const RecordedRequest request = m_server->LastRequest();
    std::vector<std::string> names;
    for (const RecordedPart& part : request.parts) names.push_back(part.name);
    // No e-mail and no serial number parts; the log is allowed, the fourth path ignored.
    EXPECT_EQ(names, (std::vector<std::string>{"subject", "description", "client_type", "system_version",
                                               "software_type", "software_version", "printer_type",
                                               "gui_version", "file2"}));
    // Index 7 among the text parts is gui_version. With no source for the firmware version it is
    // sent as "unknown" rather than left out, unlike the empty e-mail and serial number.
    EXPECT_EQ(TextParts(request)[7].second, "unknown");
}

struct TicketVerdictCase {
    const char* name;
    int status;
    std::string reply;
    bool accepted;
};

class TicketVerdict : public WebServicesTest, public ::testing::WithParamInterface<TicketVerdictCase> {};

// The same replies are tried on both kinds of ticket, since they share the rule for acceptance but
// report different errors: -2900 for feedback and -2901 for a crash.
TEST_P(TicketVerdict, AcceptedOnlyForResultTextZero) {
    const TicketVerdictCase& c = GetParam();
    m_server->SetReply("/morvex/api", {c.status, c.reply});
    TakeLog();
    EXPECT_EQ(NetworkCtrl::instance()->Feedback_SendNormal(L"s", L"d", L"", "", {}), c.accepted ? 0 : -2900);
    EXPECT_EQ(NetworkCtrl::instance()->Feedback_SendCrash(), c.accepted ? 0 : -2901);
    const std::string log = TakeLog();
    if (!c.accepted) {
        // On refusal the server's whole reply goes into the log together with the name of the
        // function that failed.
        EXPECT_NE(log.find(" receive:" + c.reply + "] (Feedback_SendNormal)"), std::string::npos) << log;
        EXPECT_NE(log.find("(Feedback_SendCrash)"), std::string::npos);
    }
}

// Only the JSON text "0" is accepted. The number 0, the text "00" and a missing result are all
// refused, so a change to a numeric comparison would break these cases.
INSTANTIATE_TEST_SUITE_P(Replies, TicketVerdict,
                         ::testing::Values(TicketVerdictCase{"Zero", 200, "{\"result\":\"0\"}", true},
                                           TicketVerdictCase{"DoubleZero", 200, "{\"result\":\"00\"}", false},
                                           TicketVerdictCase{"NumberZero", 200, "{\"result\":0}", false},
                                           TicketVerdictCase{"Missing", 200, "{\"ok\":1}", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebServicesTest, CrashTicketCarriesTheLog) {
    m_server->SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
    FeedbackTicketSources sources;
    // A crash ticket has no form where the user could type a serial number, so it is taken from
    // the sources. A feedback ticket gets it as an argument.
    sources.printerSerial = [] { return std::string("SN-CRASH"); };
    sources.printerDisplayName = [] { return std::string("ZQ One"); };
    SetFeedbackTicketSources(sources);
    std::wstring logFile;
    GetLogPath(logFile, true);
    CreateDir(GetConfigFilePath(false) + L"/Log");
    WriteFileText(std::filesystem::path(WStringToString(logFile)), "run log\n");
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendCrash(), 0);
    const RecordedRequest request = m_server->LastRequest();
    std::vector<std::string> names;
    for (const RecordedPart& part : request.parts) names.push_back(part.name);
    EXPECT_EQ(names, (std::vector<std::string>{"e_mail", "client_type", "system_version", "software_version",
                                               "subject", "description", "software_type", "sn",
                                               "printer_type", "gui_version", "logfile"}));
    const auto parts = TextParts(request);
    const std::string os = WStringToString(GetOSVersionString());
    // The logfile part comes last, so the indexes into the text parts match the list of names
    // above: 4 is the subject, 5 the description and 7 the serial number.
    EXPECT_EQ(parts[4].second, "Crash Mac 3.1.4 " + os);
    EXPECT_EQ(parts[5].second.rfind("crash 20", 0), 0u);
    EXPECT_EQ(parts[7].second, "SN-CRASH");
    EXPECT_EQ(request.parts.back().filename, "crash.mac");
    // Only the beginning is compared, so lines added to the log after it was written here do no
    // harm.
    EXPECT_EQ(request.parts.back().content.rfind("run log\n", 0), 0u);
}

// The program's own sources: the stored session id, the printer record's model and serial.
class TicketFromProgramState : public WebServicesTest {
protected:
    void SetUp() override {
        WebServicesTest::SetUp();
        m_server->SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
        CPrintConfig* config = CPrintConfig::instance();
        // The record is changed in a copy and then set as a whole, so its other members keep their
        // values.
        PrinterInfo record = config->PrinterInfoCopy();
        record.m_nSystemType = 10001;
        // The serial has eight characters on purpose: together with a linked printer, that length
        // selects the distributor's model name.
        std::snprintf(record.m_strSystemSN, sizeof record.m_strSystemSN, "%s", "ABCD1234");
        config->SetPrinterInfo(record);
        // The session id is stored here but nobody is logged in yet, so tests can tell a stored id
        // from one that may be sent.
        ASSERT_EQ(config->SaveTranIDToConfig("TRAN-FROM-LOGIN"), 0);
    }
    void TearDown() override {
        // The configuration object is shared by the whole process. Without this reset the printer,
        // login and link status would carry over into later tests.
        CPrintConfig* config = CPrintConfig::instance();
        config->SetPrinterInfo(PrinterInfo());
        config->m_bLoggedIn = false;
        config->m_nPrinterStatus = -1;
        WebServicesTest::TearDown();
    }
    static std::map<std::string, std::string> TextMap(const RecordedRequest& request) {
        std::map<std::string, std::string> map;
        // Order is lost here, and a repeated name would keep its last value. That suits tests
        // which ask only for the presence or value of single fields.
        for (const auto& [name, value] : TextParts(request)) map[name] = value;
        return map;
    }
};

TEST_F(TicketFromProgramState, FeedbackTicketOfALoggedInUserWithALinkedPrinter) {
    CPrintConfig::instance()->m_bLoggedIn = true;
    // Status 0 stands for a linked printer and -1, the value TearDown restores, for none.
    CPrintConfig::instance()->m_nPrinterStatus = 0;
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendNormal(L"s", L"d", L"", "PAGE-SN", {}), 0);
    const auto parts = TextMap(m_server->LastRequest());
    EXPECT_EQ(parts.at("tran_id"), "TRAN-FROM-LOGIN");
    // An 8-character serial names the distributor edition.
    EXPECT_EQ(parts.at("printer_type"), "P179");
    // The serial from the page wins over ABCD1234 in the printer record.
    EXPECT_EQ(parts.at("sn"), "PAGE-SN");
}

TEST_F(TicketFromProgramState, LoggedOutUserSendsNoSessionId) {
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendNormal(L"s", L"d", L"", "", {}), 0);
    const auto parts = TextMap(m_server->LastRequest());
    // The id is still in the configuration, but without a login it must not be sent.
    EXPECT_EQ(parts.count("tran_id"), 0u);
    // An empty serial from the page is not filled in from the printer record; only the crash
    // ticket uses the record's serial.
    EXPECT_EQ(parts.count("sn"), 0u);
    // Without a link the regular model name.
    EXPECT_EQ(parts.at("printer_type"), "ZQ Alto");
}

TEST_F(TicketFromProgramState, CrashTicketCarriesTheStoredPrinterAndTheSession) {
    CPrintConfig::instance()->m_bLoggedIn = true;
    // The link status affects only the model name: "P179" with a link and "ZQ Alto" without. The
    // stored serial and the session id are sent either way, because the crash may have ended the
    // link.
    for (const int status : {0, -1}) {
        CPrintConfig::instance()->m_nPrinterStatus = status;
        ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendCrash(), 0);
        const auto parts = TextMap(m_server->LastRequest());
        EXPECT_EQ(parts.at("tran_id"), "TRAN-FROM-LOGIN") << status;
        EXPECT_EQ(parts.at("sn"), "ABCD1234") << status;
        EXPECT_EQ(parts.at("printer_type"), status == 0 ? "P179" : "ZQ Alto");
    }
}

TEST_F(TicketFromProgramState, CrashTicketWithoutAPrinterRecordHasNoSerial) {
    CPrintConfig::instance()->SetPrinterInfo(PrinterInfo());
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendCrash(), 0);
    const auto parts = TextMap(m_server->LastRequest());
    EXPECT_EQ(parts.count("sn"), 0u);
    // Nobody is logged in here, so the session id stays out although SetUp stored one.
    EXPECT_EQ(parts.count("tran_id"), 0u);
}

// Sent at the start after the crash: the log of the run that crashed is the previous one.
TEST_F(WebServicesTest, CrashTicketCarriesTheLogOfTheRunThatCrashed) {
    m_server->SetReply("/morvex/api", {200, "{\"result\":\"0\"}"});
    std::wstring logFile, previousLog;
    GetLogPath(logFile, true);
    GetPreviousLogPath(previousLog);
    CreateDir(GetConfigFilePath(false) + L"/Log");
    // Both logs exist here and the previous one must be chosen. When there is only the current
    // log, as in CrashTicketCarriesTheLog, that one is attached instead.
    WriteFileText(std::filesystem::path(WStringToString(previousLog)), "crashed run\n");
    WriteFileText(std::filesystem::path(WStringToString(logFile)), "this run\n");
    ASSERT_EQ(NetworkCtrl::instance()->Feedback_SendCrash(), 0);
    const RecordedRequest request = m_server->LastRequest();
    ASSERT_FALSE(request.parts.empty());
    EXPECT_EQ(request.parts.back().name, "logfile");
    EXPECT_EQ(request.parts.back().content.rfind("crashed run\n", 0), 0u);
}

// --- Banner and video lists ---------------------------------------------------------------

// The cached list as compact JSON; "" when nothing is cached.
std::string CachedList(const char* key) {
    std::string text;
    ReadConfigItem("Global", key, text);
    // Text that is empty or not JSON gives a null list, which ends as "". Printing without
    // formatting lets tests compare the result as one line, whatever the layout in the
    // configuration.
    cJSON* list = cJSON_Parse(text.c_str());
    char* printed = list ? cJSON_PrintUnformatted(list) : nullptr;
    const std::string compact = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(list);
    return compact;
}

TEST_F(WebServicesTest, BannerPicturesAreDownloadedAndCached) {
    m_server->ServeFile("/img/b1.jpg", "JPEG-ONE");
    // The second entry has no picture address. It is dropped from the cached list but does not
    // make the whole list fail.
    m_server->SetReply("/banner/", {200, "[{\"path\":\"" + Base() +
                                             "/img/b1.jpg\",\"url\":\"https://x/1\",\"title\":\"One\"},"
                                             "{\"url\":\"https://x/2\",\"title\":\"no picture\"}]"});
    ASSERT_EQ(DownloadBannerInfo(), 0);
    // The list request comes first; the picture downloads may already follow it.
    ASSERT_FALSE(m_server->Requests().empty());
    EXPECT_EQ(m_server->Requests().front().target.substr(0, 8), "/banner/");
    const std::string defaultPath = UrlEncodeW(m_resources.wstring() + L"/banner_default.jpg");
    EXPECT_NE(defaultPath.find("%20"), std::string::npos);
    // DownloadBannerInfo() can return while pictures are still loading, so the file, its temporary
    // and the cached path are checked only after this wait.
    WebCtrl::instance()->WaitForPictureDownloads();
    std::string content;
    ASSERT_TRUE(ReadWholeFile(WStringToString(DataFile(L"Data/Banner/b1.jpg")), content));
    EXPECT_EQ(content, "JPEG-ONE");
    // The data is collected under a temporary name, in which .tmp replaces the extension. Nothing
    // may be left there once the picture is in place.
    EXPECT_FALSE(IsFileExist(DataFile(L"Data/Banner/b1.tmp")));
    const std::string local = UrlEncodeW(DataFile(L"Data/Banner/b1.jpg"));
    // The server's address of the picture has been replaced by the encoded path of the local copy,
    // which is what the page loads.
    EXPECT_EQ(CachedList("Banner"),
              "[{\"url\":\"https://x/1\",\"title\":\"One\",\"path\":\"" + local + "\"}]");
    std::string page;
    WebCtrl::instance()->GetBannerInfo_Json(page);
    EXPECT_NE(page.find(local), std::string::npos);
    // The picture removed by hand: the page shows the default in its place.
    DeletePath(DataFile(L"Data/Banner/b1.jpg"));
    // The cache still names the deleted file. The page text has to check on each call whether the
    // picture exists, and not trust the stored path.
    WebCtrl::instance()->GetBannerInfo_Json(page);
    EXPECT_NE(page.find(defaultPath), std::string::npos);
    EXPECT_EQ(page.find(local), std::string::npos);
}

TEST_F(WebServicesTest, VideoRequestCarriesTheRandomPairAndFailedDownloadLeavesNoTemporary) {
    m_server->SetReply("/face/index.php",
                       {200, "[{\"url_pic\":\"" + Base() + "/img/v7\",\"url\":\"u\",\"title\":\"t\"}]"});
    m_server->SetReply("/img/v7", {404, "gone"});
    // The list itself is valid, so the call succeeds although its only picture answers 404. The
    // failure shows only in the cached path, which points to the default picture.
    ASSERT_EQ(DownloadVideoInfo(), 0);
    const std::string target = m_server->Requests().front().target;
    EXPECT_EQ(target.rfind("/face/index.php?r=getVideo&r", 0), 0u) << target;
    WebCtrl::instance()->WaitForPictureDownloads();
    EXPECT_FALSE(IsFileExist(DataFile(L"Data/Video/v7")));
    // The name v7 has no extension, so its temporary would be v7.tmp.
    EXPECT_FALSE(IsFileExist(DataFile(L"Data/Video/v7.tmp")));
    EXPECT_NE(CachedList("Video").find(UrlEncodeW(m_resources.wstring() + L"/video_default.jpg")),
              std::string::npos);
}

TEST_F(WebServicesTest, DefaultListsWhenNothingIsCached) {
    std::string page;
    WebCtrl::instance()->GetVideoInfo_Json(page);
    cJSON* list = cJSON_Parse(page.c_str());
    ASSERT_EQ(cJSON_GetArraySize(list), 1);
    const cJSON* item = cJSON_GetArrayItem(list, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(item, "title")->valuestring, "No file");
    EXPECT_EQ(std::string(cJSON_GetObjectItem(item, "url")->valuestring), Base() + "/downloads/");
    EXPECT_EQ(std::string(cJSON_GetObjectItem(item, "path")->valuestring),
              UrlEncodeW(m_resources.wstring() + L"/video_default.jpg"));
    cJSON_Delete(list);
    // The default entry is made for the page alone. Storing it would make the cache look filled.
    EXPECT_TRUE(CachedList("Video").empty());
    // With 2 as the first argument the call reports success without sending a request.
    EXPECT_EQ(WebCtrl::instance()->DownloadAndUpdateDB(2, true), 0);
    EXPECT_TRUE(m_server->Requests().empty());
}

struct ListCase {
    const char* name;
    std::string reply;  // "@" stands for the server's base address
};

class HostileList : public WebServicesTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(HostileList, IsRefusedAndTheCacheKept) {
    std::string reply = GetParam().reply;
    // Each pass searches from the start again. The loop ends because the base address contains no
    // '@' that could be found anew.
    for (size_t at = reply.find('@'); at != std::string::npos; at = reply.find('@'))
        reply.replace(at, 1, Base());
    m_server->SetReply("/banner/", {200, reply});
    m_server->ServeFile("/img/ok.jpg", "x");
    // A list from an earlier run is put into the cache, so the test can show that a refused reply
    // leaves it as it was.
    cJSON* previous = cJSON_Parse("[{\"url\":\"keep\",\"title\":\"\",\"path\":\"p\"}]");
    WriteConfigItem("Global", "Banner", previous);
    cJSON_Delete(previous);
    const std::string before = CachedList("Banner");
    EXPECT_EQ(WebCtrl::instance()->DownloadAndUpdateDB(Banner, true), -113);
    WebCtrl::instance()->WaitForPictureDownloads();
    EXPECT_EQ(CachedList("Banner"), before);
    // The single request is the one for the list. Since /img/ok.jpg could be served, a second
    // request would mean that a picture was fetched before the whole list had been checked.
    EXPECT_EQ(m_server->Requests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WStringToString(DataFile(L"Data/Banner")))));
}

// One bad address refuses the whole list: "Dot" begins with a usable picture, and still nothing is
// loaded. The names matter because they become file names under Data/Banner, so dots, encoded
// slashes, backslashes and empty names are out. An empty array is refused too and does not clear
// the cache.
INSTANTIATE_TEST_SUITE_P(
    Replies, HostileList,
    ::testing::Values(ListCase{"DotDot", "[{\"path\":\"@/img/..\"}]"},
                      ListCase{"Dot", "[{\"path\":\"@/img/ok.jpg\"},{\"path\":\"@/img/.\"}]"},
                      ListCase{"PlainHttp", "[{\"path\":\"http://127.0.0.1/img/ok.jpg\"}]"},
                      ListCase{"FileScheme", "[{\"path\":\"file:///etc/passwd\"}]"},
                      ListCase{"EncodedSlash", "[{\"path\":\"@/img/..%2F..%2Fprinterconfig\"}]"},
                      ListCase{"Backslash", "[{\"path\":\"@/img/..\\\\x.jpg\"}]"},
                      ListCase{"Space", "[{\"path\":\"@/img/a b.jpg\"}]"},
                      ListCase{"NoName", "[{\"path\":\"@/img/\"}]"}, ListCase{"EmptyArray", "[]"},
                      ListCase{"HtmlPage", "<html>error</html>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebCtrlNames, PictureNames) {
    // An empty result means the address is refused. Query and fragment are cut off before the name
    // is taken, so b1.jpg?v=2#x gives b1.jpg. The scheme must be https in lower case, and "%2e%2e"
    // is refused like the plain "..".
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/a/b1.jpg", "b1.jpg"},
        {"https://h/a/b1.jpg?v=2#x", "b1.jpg"},
        {"https://h/banner7", "banner7"},
        {"https://h/a/..", ""},
        {"https://h/a/.", ""},
        {"http://h/a/b.jpg", ""},
        {"https://h", ""},
        {"https://h/a/%2e%2e", ""},
        {"HTTPS://h/a/b.jpg", ""},
    };
    for (const auto& [address, name] : cases)
        EXPECT_EQ(WebCtrl::PictureNameFromAddress(address), name) << address;
}

// --- Settings requests --------------------------------------------------------------------

TEST_F(WebServicesTest, NetworkTestFetchesOnlyTheServicesAddresses) {
    m_server->SetReply("/castrell/api", {200, "{}"});
    // The refused addresses come close to the permitted one. Two begin with the full base text but
    // lead to another host, because of the longer name or because '@' turns what precedes it into
    // user data. Others change only the scheme, or name the same server by its number.
    const std::pair<std::string, bool> cases[] = {
        {Base() + "/castrell/api?apiName=getBaseplateInfo&id=111111", true},
        {Base(), true},
        {Base() + ".evil.test/x", false},
        {Base() + "@127.0.0.1/x", false},
        {"http://" + m_host + "/castrell/api", false},
        {"https://127.0.0.1:" + std::to_string(m_server->port()) + "/castrell/api", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(IsServiceTestAddress(url), allowed) << url;
    EXPECT_EQ(TestNetReply(Base() + "/castrell/api?apiName=getBaseplateInfo&id=111111"),
              "{\"receive\":\"true\"}");
    const size_t seen = m_server->Requests().size();
    EXPECT_EQ(TestNetReply("https://127.0.0.1:" + std::to_string(m_server->port()) + "/castrell/api"),
              "{\"receive\":\"\"}");
    // An empty reply alone could also come from a failed connection. The unchanged count shows
    // that the refused address was never requested.
    EXPECT_EQ(m_server->Requests().size(), seen);
}

TEST_F(WebServicesTest, ProxyReplyLeavesAnEmptyPortEmptyAndNeverCarriesThePassword) {
    // Port 0 means that no port is set and appears as an empty text, not as "0". The stored
    // password is replaced by an empty text in both replies.
    NetworkCtrl::Proxy_Curl_SetProxy("proxy.test", 0, L"u\u00e9", L"pw");
    EXPECT_EQ(ProxyReply_GetProxy(),
              "{\"url\":\"proxy.test\",\"port\":\"\",\"user\":\"u\xC3\xA9\",\"password\":\"\"}");
    NetworkCtrl::Proxy_Curl_SetProxy("proxy.test", 3128, L"u", L"pw");
    EXPECT_EQ(ProxyReply_GetProxy(),
              "{\"url\":\"proxy.test\",\"port\":\"3128\",\"user\":\"u\",\"password\":\"\"}");
    // The page never receives the password, so an empty one in a request means "unchanged". The
    // stored one is filled in only if address, port and user all match, with upper and lower case
    // ignored in the address. A typed password is used as it is.
    EXPECT_EQ(ProxyRequestPassword("proxy.test", 3128, L"u", L""), L"pw");
    EXPECT_EQ(ProxyRequestPassword("Proxy.TEST", 3128, L"u", L""), L"pw");
    EXPECT_EQ(ProxyRequestPassword("proxy.test", 3128, L"u", L"new"), L"new");
    EXPECT_EQ(ProxyRequestPassword("proxy.test", 3128, L"other", L""), L"");
    // Another proxy never gets the stored password: not another address, nor another port.
    EXPECT_EQ(ProxyRequestPassword("evil.test", 3128, L"u", L""), L"");
    // The addresses must be equal as a whole; one that merely begins with the stored name does not
    // match.
    EXPECT_EQ(ProxyRequestPassword("proxy.test.evil.test", 3128, L"u", L""), L"");
    EXPECT_EQ(ProxyRequestPassword("proxy.test", 3129, L"u", L""), L"");
    EXPECT_EQ(ProxyRequestPassword("evil.test", 3128, L"u", L"typed"), L"typed");
    // Empty slots are kept, so a picture's position still gives the number of its part in the
    // ticket.
    EXPECT_EQ(FeedbackPicturePaths(L"a", L"", L""), (std::vector<std::wstring>{L"a", L"", L""}));
}

}  // namespace
}  // namespace zq::test
