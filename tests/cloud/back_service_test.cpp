// The usage statistics: the counting rule, the base information and the print record, the
// spool files written at shutdown, and their upload at the next start through the Thrift
// peer, also after a first run that was killed once it had spooled.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>

#include "cloud/back_service.h"
#include "cloud_test_env.h"
#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/hex_codecs.h"
#include "common/installation_id.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "toolpath/printer_info.h"

namespace zq::test {
namespace {

// SetUp places this word in the configuration and UploadedLines appends it before hashing, so both
// sides must use the same constant.
constexpr const char* kDigestWord = "Qelmvarn";

// A run's view of the program: no printer, consenting user "u-17", fixed clock.
BackServiceSources FakeSources() {
    // Each source can be replaced by a test before the service is built. Values are chosen to be
    // recognisable in the records, and the fixed clock makes whole records comparable.
    BackServiceSources s;
    s.printerConnectState = [] { return 0; };
    s.printerTypeText = [] { return std::string("7"); };
    s.isNewPrinter = [] { return false; };
    s.readFirmwareVariable = [](uint32_t&) { return false; };
    s.applicationVersion = [] { return std::string("2.4.1"); };
    s.languageCode = [] { return std::string("de"); };
    s.osVersion = [] { return std::string("Debian 12"); };
    s.loggedIn = [] { return true; };
    s.traceUserData = [] { return true; };
    s.loadUserId = [](std::string& id) {
        id = "u-17";
        return 0;
    };
    s.installationId = [] { return int32_t{-42}; };
    s.openGLVersion = [] { return std::string(); };
    s.now = [] { return std::string("2026-12-27 01:02:03"); };
    s.printSettings = [](BackServicePrintSettings& p) {
        p.serialNumber = "SN-9";
        p.qualityName = "NORMAL";
        p.fillName = "Solid";
    };
    // The program's own upload stays in place, so fixture tests reach the Thrift peer unless they
    // replace it.
    s.upload = BackServiceSources::Defaults().upload;
    return s;
}

// The folder is created first because a test may write a spool before any service has run.
void WriteSpool(const std::wstring& path, const std::string& text) {
    CreateDir(GetTempFolderPath());
    WriteFileText(std::filesystem::path(WStringToString(path)), text);
}

// A missing file reads as no lines, so tests that care about its absence also check IsFileExist.
std::vector<std::string> SpoolLines(const std::wstring& path) {
    std::vector<std::string> lines;
    if (!IsFileExist(path)) return lines;
    ReadFileToString(path, lines);
    return lines;
}

class BackServiceTest : public CloudTest {
protected:
    void SetUp() override {
        // Assigned before the base SetUp, so the key is there when that runs. The leading comma
        // lets the text follow other JSON members.
        m_extraKeys = std::string(",\"ServiceInfoDigestWord\":\"") + kDigestWord + "\"";
        CloudTest::SetUp();
        // The spool files live below this test's own data root.
        m_previousRoot = SystemTempPath;
        // Replaces the global root, which is why the old one is saved just before; TearDown puts
        // it back after the base class has finished with this test's folders.
        InitSystemTempPath();
        WriteConfigValue("Global", "Thrift", "1", true);
        // Takes up stop signals left over from earlier tests without waiting. The semaphore
        // outlives a service object, and a leftover signal would end the next send early.
        while (WaitSemaphore(BackServiceStopSemaphore, 0) == 0) {
        }
    }
    void TearDown() override {
        CloudTest::TearDown();
        SystemTempPath = m_previousRoot;
    }
    // The uploadServiceInfo calls the peer saw, as their "code" members.
    std::vector<std::string> UploadedLines() {
        // Besides collecting the lines it checks each message, so every test that calls it also
        // verifies format and digest.
        std::vector<std::string> lines;
        for (const PeerCall& call : Rpc().Calls()) {
            if (call.method != "uploadServiceInfo") continue;
            EXPECT_EQ(call.args.size(), 1u);
            std::string code, sum;
            cJSON* message = cJSON_Parse(call.args[0].c_str());
            const cJSON* c = cJSON_GetObjectItemCaseSensitive(message, "code");
            const cJSON* m = cJSON_GetObjectItemCaseSensitive(message, "sum");
            // The texts are copied because valuestring belongs to the tree that cJSON_Delete
            // frees.
            if (cJSON_IsString(c)) code = c->valuestring;
            if (cJSON_IsString(m)) sum = m->valuestring;
            cJSON_Delete(message);
            // Rebuilding the message pins its exact bytes: sum before code, and no spaces. The
            // codes need no escaping because spool lines are plain hex or simple test text.
            EXPECT_EQ(call.args[0], "{\"sum\":\"" + sum + "\",\"code\":\"" + code + "\"}");
            EXPECT_EQ(sum, MD5HexString(code + kDigestWord));
            lines.push_back(code);
        }
        return lines;
    }

    std::wstring m_previousRoot;
};

// Counts are stored as text and run from 1 to 100000, then start again at 1. Leading digits are
// enough (" 41x" gives 42), while text without a number, a negative count or an empty text
// restarts at 1.
TEST(BackServiceCount, CountingRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "2"},  {"99999", "100000"}, {"100000", "1"}, {"abc", "1"},
        {"-5", "1"}, {" 41x", "42"},      {"", "1"},
    };
    for (const auto& [stored, next] : cases) EXPECT_EQ(BackService::NextCountText(stored), next) << stored;
    BackService service(FakeSources());
    // Reaches the limit through the public path: the first call creates the counter at 1, so
    // 100000 calls end exactly on the last value before the wrap.
    for (int i = 0; i < 100000; ++i) service.AddCount("c_m_load");
    EXPECT_EQ(service.CountersSnapshot().at("c_m_load"), "100000");
    service.AddCount("c_m_load");
    service.AddCount("c_v_switch");
    EXPECT_EQ(service.CountersSnapshot(), (BackServiceValues{{"c_m_load", "1"}, {"c_v_switch", "1"}}));
}

TEST(BackServiceCount, ErrorStatuses) {
    const std::set<int> errors = {4, 5, 8, 9, 10, 16, 17, 18, 20, 21, 22, 23, 24, 25, 29, 30, 32};
    // The sweep goes past both ends of the set, so negative and higher codes are shown not to
    // count as errors.
    for (int status = -3; status <= 40; ++status)
        EXPECT_EQ(BackService::IsErrorStatus(status), errors.count(status) == 1) << status;
}

// The connect state and the five flags feed the sources; the strings from printerType on are the
// values expected in the record.
struct BaseCase {
    const char* name;
    int connectState;
    bool newPrinter;
    bool firmwareRead;
    bool loggedIn;
    bool consent;
    bool userIdLoads;
    const char* printerType;
    const char* firmware;
    const char* userId;
    const char* sn;
};

class BackServiceBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BackServiceBase, BaseInformationAndPrintRecord) {
    const BaseCase& c = GetParam();
    BackServiceSources s = FakeSources();
    s.printerConnectState = [&] { return c.connectState; };
    s.isNewPrinter = [&] { return c.newPrinter; };
    s.readFirmwareVariable = [&](uint32_t& v) {
        // The value is written even when the read reports failure, so the NewPrinterReadFails case
        // proves that it is then ignored. On success 0xAB010502 must read "1.5.2": the top byte is
        // dropped and the other three become the parts of the version.
        v = 0xAB010502u;
        return c.firmwareRead;
    };
    s.loggedIn = [&] { return c.loggedIn; };
    s.traceUserData = [&] { return c.consent; };
    s.loadUserId = [&](std::string& id) {
        // A nonzero return stands for failure and must surface as "loaderror" in user_id.
        if (!c.userIdLoads) return -102;
        id = "u-17";
        return 0;
    };
    s.printSettings = [](BackServicePrintSettings& p) {
        p.serialNumber = "SN-9";
        p.qualityName = "NORMAL";
        p.fillName = "Solid";
    };
    BackService service(s);
    service.AddPrintRecord("print", 3600, 12);
    const std::vector<BackServiceValues> records = service.RecordsSnapshot();
    ASSERT_EQ(records.size(), 1u);
    // The whole record is compared, so an additional or missing key fails as well. The "os" text
    // is fixed, as no source supplies it, and stays "MAC" beside a Debian version. Settings the
    // fake source leaves alone, such as the layer thickness, show their default values.
    const BackServiceValues expected = {
        {"bstype", "print"},
        {"printer_type", c.printerType},
        {"zq_ver", "2.4.1"},
        {"wendlo_ver", c.firmware},
        {"zq_lan", "de"},
        {"os", "MAC"},
        {"os_ver", "Debian 12"},
        {"user_id", c.userId},
        {"zq_id", "-42"},
        {"opengl_ver", ""},
        {"date", "2026-12-27 01:02:03"},
        {"sn", c.sn},
        {"mat_id", "0"},
        {"mat_name", ""},
        {"time_consume", "3600"},
        {"mat_consume", "12"},
        {"tempreture", "0-0"},
        {"diameter", ""},
        {"layerthick", "0.2"},
        {"quality", "NORMAL"},
        {"fill", "Solid"},
        {"noraft", "0"},
        {"nosupport", "0"},
        {"thinwall", "0"},
    };
    EXPECT_EQ(records[0], expected);
}

// The cases also fix which answer wins. The first has neither login nor consent and expects
// "notlogin", so the login is judged before the consent. The serial number depends on consent
// alone: it is withheld as "traceoff" there, yet still sent when the user id cannot be loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackServiceBase,
    ::testing::Values(BaseCase{"NoPrinterNoLogin", 0, false, false, false, false, true, "printer not connect",
                               "printer not connect", "notlogin", "traceoff"},
                      BaseCase{"NewPrinter", 1, true, true, true, true, true, "7", "1.5.2", "u-17", "SN-9"},
                      BaseCase{"NewPrinterReadFails", 1, true, false, true, true, true, "7", "", "u-17",
                               "SN-9"},
                      BaseCase{"OldPrinterNoConsent", 1, false, false, true, false, true, "7", "old printer",
                               "traceoff", "traceoff"},
                      BaseCase{"UserIdUnreadable", 0, false, false, true, true, false, "printer not connect",
                               "printer not connect", "loaderror", "SN-9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackServiceInstallation, TheProgramsOwnSourceGivesThisMachinesInstallationId) {
    BackServiceSources s = FakeSources();
    // Only this source is taken from the program, so the id in the record can be compared with
    // both ways of asking for it.
    s.installationId = BackServiceSources::Defaults().installationId;
    BackService service(s);
    BackServiceValues record;
    service.GetBaseInfo("start", record);
    const InstallationId id = CPrintModel::GetInstallationId();
    EXPECT_EQ(id, static_cast<InstallationId>(GetInstallationId()));
    EXPECT_EQ(record.at("zq_id"), std::to_string(id));
}

TEST_F(BackServiceTest, PrintRecordReadsTheCurrentMaterialOfTheProgram) {
    // One material line: the hex of the material's JSON.
    const auto line = [](int id, const char* name, int nozzle, int platform) {
        const std::string json = "{\"b1\":" + std::to_string(id) + ",\"b2\":\"" + name +
                                 "\",\"b3\":\"ZQ\",\"b4\":" + std::to_string(nozzle) +
                                 ",\"b5\":" + std::to_string(platform) +
                                 ",\"b8\":1.25,\"b9\":[1,2,3],\"b10\":0.5,\"group\":[]}";
        return BinToHexString(json, 0);
    };
    CreateDir(GetDBFolderPath());
    // The file is a version line followed by one hex line per material. Two materials are written
    // so that picking the second proves the lookup goes by id.
    WriteFileText(std::filesystem::path(WStringToString(GetDBFolderPath() + L"/vendor.fmd")),
                  "1.0\n" + line(1, "PLA", 200, 40) + "\n" + line(2, "ABS", 230, 90) + "\n");
    CPrintConfig* config = CPrintConfig::instance();
    int count = 0;
    ASSERT_EQ(config->LoadFilaMaterialDefs(count), 0);
    PrinterInfo printer = config->PrinterInfoCopy();
    // Id 2 selects the ABS line: b2 and b3 form the name "ABS ( ZQ )", while b4 and b5 give the
    // temperatures "230-90".
    printer.m_nMaterialId = 2;
    config->SetPrinterInfo(printer);
    BackServiceSources s = FakeSources();
    s.printSettings = BackServiceSources::Defaults().printSettings;
    BackService service(s);
    service.AddPrintRecord("print", 60, 3);
    // The configuration is a singleton shared with other tests. It is reset before the assertions,
    // because a failing ASSERT would leave the function and skip the reset.
    config->SetPrinterInfo(PrinterInfo());
    const std::vector<BackServiceValues> records = service.RecordsSnapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("mat_id"), "2");
    EXPECT_EQ(records[0].at("mat_name"), "ABS ( ZQ )");
    EXPECT_EQ(records[0].at("tempreture"), "230-90");
    EXPECT_FALSE(records[0].at("diameter").empty());
}

// A caller may add keys to a record, but a key that the base information already holds keeps its
// base value.
TEST(BackServiceEvent, CallerValuesNeverReplaceBaseInformation) {
    BackService service(FakeSources());
    service.AddEvent("setcal", {{"date", "forged"}, {"cal_plat", "1"}});
    service.AddEvent("error_status", {});
    const std::vector<BackServiceValues> records = service.RecordsSnapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("date"), "2026-12-27 01:02:03");
    EXPECT_EQ(records[0].at("cal_plat"), "1");
    EXPECT_EQ(records[0].at("bstype"), "setcal");
    // Without caller values a record has bstype and the ten base entries.
    EXPECT_EQ(records[1].size(), 11u);
}

// All counters share one line in the first file, while each event has its own line in the second.
// The lines are compared after decryption, byte for byte, which fixes key order, escaping and the
// absence of spaces.
TEST_F(BackServiceTest, SpoolLinesHoldTheCompactRecords) {
    BackService service(FakeSources());
    service.AddCount("c_v_switch");
    service.AddCount("c_m_load");
    service.AddCount("c_m_load");
    service.AddEvent("error_print", {{"error_code", "-2\"x"}});
    service.EndBackService();
    // The base members in alphabetical order, without bstype, which comes before them.
    const std::string base =
        "\"date\":\"2026-12-27 01:02:03\",\"opengl_ver\":\"\",\"os\":\"MAC\",\"os_ver\":\"Debian 12\","
        "\"printer_type\":\"printer not connect\",\"user_id\":\"u-17\","
        "\"wendlo_ver\":\"printer not connect\",\"zq_id\":\"-42\",\"zq_lan\":\"de\","
        "\"zq_ver\":\"2.4.1\"";
    const std::vector<std::string> counts = SpoolLines(GetTemp1FilePath());
    ASSERT_EQ(counts.size(), 1u);
    // Pure hex means that a line can neither contain a line break nor need escaping in the upload
    // message.
    EXPECT_EQ(counts[0].find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    // The counters follow the complete base block, although "c_" would sort before "date".
    EXPECT_EQ(String_Decrypt(counts[0]),
              "{\"bstype\":\"count\"," + base + ",\"c_m_load\":\"2\",\"c_v_switch\":\"1\"}");
    const std::vector<std::string> events = SpoolLines(GetTemp2FilePath());
    ASSERT_EQ(events.size(), 1u);
    // An event is sorted as a whole, so error_code lands between date and opengl_ver; the base
    // text is cut there to insert it. The quote inside the value must arrive escaped.
    EXPECT_EQ(String_Decrypt(events[0]),
              "{\"bstype\":\"error_print\"," + base.substr(0, base.find(",\"opengl_ver\"")) +
                  ",\"error_code\":\"-2\\\"x\"" + base.substr(base.find(",\"opengl_ver\"")) + "}");
}

TEST_F(BackServiceTest, NothingCollectedLeavesNoSpoolFiles) {
    // An existing but empty spool has to be removed too, not merely left unwritten.
    WriteSpool(GetTemp1FilePath(), "");
    BackService service(FakeSources());
    service.SendCachedRecords();
    service.EndBackService();
    EXPECT_FALSE(IsFileExist(GetTemp1FilePath()));
    EXPECT_FALSE(IsFileExist(GetTemp2FilePath()));
}

TEST_F(BackServiceTest, RunsStatisticsArriveCompleteAtTheNextStart) {
    std::vector<std::string> spooledCounts, spooledEvents;
    {
        BackService firstRun(FakeSources());
        firstRun.AddCount("c_p_print");
        firstRun.AddEvent("setcal", {{"cal_height", "1"}});
        firstRun.AddPrintRecord("print", 10, 20);
        firstRun.EndBackService();
        // Read before the second run, whose successful upload removes the files.
        spooledCounts = SpoolLines(GetTemp1FilePath());
        spooledEvents = SpoolLines(GetTemp2FilePath());
    }
    ASSERT_EQ(spooledCounts.size(), 1u);
    ASSERT_EQ(spooledEvents.size(), 2u);
    // Called for its effect only, so that the peer is there before the second run sends.
    Rpc();
    BackService secondRun(FakeSources());
    secondRun.SendCachedRecords();
    // The counts file is sent before the events file, and the lines travel as they were spooled,
    // still encrypted.
    std::vector<std::string> expected = spooledCounts;
    expected.insert(expected.end(), spooledEvents.begin(), spooledEvents.end());
    EXPECT_EQ(UploadedLines(), expected);
    EXPECT_FALSE(IsFileExist(GetTemp1FilePath()));
    EXPECT_FALSE(IsFileExist(GetTemp2FilePath()));
    // Lines already delivered must not be spooled again at shutdown.
    secondRun.EndBackService();
    EXPECT_FALSE(IsFileExist(GetTemp1FilePath()));
}

// SIGKILL runs no destructors or exit handlers, so what the parent finds is exactly what
// EndBackService had put into the files by the time it returned.
TEST_F(BackServiceTest, FirstRunKilledAfterSpoolingStillDelivers) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BackService firstRun(FakeSources());
        firstRun.AddCount("c_o_init");
        firstRun.AddCount("c_o_init");
        firstRun.AddEvent("error_status", {{"error_status", "17"}});
        firstRun.EndBackService();
        raise(SIGKILL);
        // Reached only if the signal did not end the child; the parent's WIFSIGNALED check then
        // fails.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::vector<std::string> counts = SpoolLines(GetTemp1FilePath());
    const std::vector<std::string> events = SpoolLines(GetTemp2FilePath());
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(String_Decrypt(counts[0]).find("\"c_o_init\":\"2\""), std::string::npos);
    EXPECT_NE(String_Decrypt(events[0]).find("\"error_status\":\"17\""), std::string::npos);

    // The peer is first asked for after the fork. A forked child has only the calling thread, so
    // peer threads started earlier would not exist there.
    Rpc();
    BackService nextRun(FakeSources());
    nextRun.SendCachedRecords();
    EXPECT_EQ(UploadedLines(), (std::vector<std::string>{counts[0], events[0]}));
    EXPECT_FALSE(IsFileExist(GetTemp1FilePath()));
    EXPECT_FALSE(IsFileExist(GetTemp2FilePath()));
}

// Closing must merge with lines it never loaded: the new counts line goes in front and the earlier
// ones follow in their order. Both CRLF and LF endings are accepted, and the events file survives
// although this run had no events.
TEST_F(BackServiceTest, ClosingBeforeTheStartUpSendKeepsTheEarlierSpool) {
    WriteSpool(GetTemp1FilePath(), "AA01\r\nAA02\n");
    WriteSpool(GetTemp2FilePath(), "BB01\n");
    BackService run(FakeSources());
    run.AddCount("c_m_copy");
    run.EndBackService();  // the start-up send never ran
    const std::vector<std::string> counts = SpoolLines(GetTemp1FilePath());
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_NE(String_Decrypt(counts[0]).find("c_m_copy"), std::string::npos);
    EXPECT_EQ(counts[1], "AA01");
    EXPECT_EQ(counts[2], "AA02");
    EXPECT_EQ(SpoolLines(GetTemp2FilePath()), std::vector<std::string>{"BB01"});
    // The pointer is tested first, so a peer that was never needed is not asked for just to see
    // that it got no calls.
    EXPECT_TRUE(m_rpc == nullptr || Rpc().Calls().empty());
}

// Upload answers by call number; the walk's skipping and its end at the third failure.
struct WalkCase {
    const char* name;
    std::vector<std::string> counts;
    std::vector<std::string> events;
    std::vector<int> answers;  // per upload, in order; missing ones succeed
    std::vector<std::string> uploaded;
    std::vector<std::string> countsAfterShutdown;
    std::vector<std::string> eventsAfterShutdown;
};

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base
// beside the one from the fixture.
class BackServiceWalk : public BackServiceTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(BackServiceWalk, SkipsFailedLinesAndStopsAtTheThirdFailure) {
    const WalkCase& c = GetParam();
    auto join = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    };
    // An empty list means no file at all, not an empty one.
    if (!c.counts.empty()) WriteSpool(GetTemp1FilePath(), join(c.counts));
    if (!c.events.empty()) WriteSpool(GetTemp2FilePath(), join(c.events));
    BackServiceSources s = FakeSources();
    std::vector<std::string> uploaded;
    s.upload = [&](const std::string& message) {
        cJSON* m = cJSON_Parse(message.c_str());
        uploaded.push_back(cJSON_GetObjectItemCaseSensitive(m, "code")->valuestring);
        cJSON_Delete(m);
        // The line is already recorded, so its index is the size less one; calls beyond the listed
        // answers return 0, which is success.
        const size_t n = uploaded.size() - 1;
        return n < c.answers.size() ? c.answers[n] : 0;
    };
    BackService run(s);
    run.SendCachedRecords();
    EXPECT_EQ(uploaded, c.uploaded);
    run.EndBackService();
    EXPECT_EQ(SpoolLines(GetTemp1FilePath()), c.countsAfterShutdown);
    EXPECT_EQ(SpoolLines(GetTemp2FilePath()), c.eventsAfterShutdown);
}

// In the second case C1 fails, C2 and C3 pass, C4 fails, E1 passes and E2 is the third failure, so
// E3 is never tried. Failures thus add up over both files and need not be consecutive. C1, C4, E2
// and E3 are written back in order. In the first case the limit is reached at C3, and the untried
// C4, C5 and E1 are kept with the failed lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackServiceWalk,
    ::testing::Values(WalkCase{"UnreachableService",
                               {"C1", "C2", "C3", "C4", "C5"},
                               {"E1"},
                               {-2802, -2802, -2802},
                               {"C1", "C2", "C3"},
                               {"C1", "C2", "C3", "C4", "C5"},
                               {"E1"}},
                      WalkCase{"FailuresCountOverBothFiles",
                               {"C1", "C2", "C3", "C4"},
                               {"E1", "E2", "E3"},
                               {-1, 0, 0, -1, 0, -1},
                               {"C1", "C2", "C3", "C4", "E1", "E2"},
                               {"C1", "C4"},
                               {"E2", "E3"}},
                      WalkCase{"AllAccepted", {"C1"}, {"E1", "E2"}, {}, {"C1", "E1", "E2"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without consent, statistics are still collected and spooled, with "traceoff" for the user, but
// neither the new line nor the earlier one is uploaded.
TEST_F(BackServiceTest, WithoutConsentNothingIsSent) {
    WriteSpool(GetTemp1FilePath(), "C1\n");
    BackServiceSources s = FakeSources();
    s.traceUserData = [] { return false; };
    // The peer is available, so the empty call list shows that nothing was attempted, not that a
    // connection failed.
    Rpc();
    BackService run(s);
    run.AddCount("c_i_load");
    run.SendCachedRecords();
    run.EndBackService();
    EXPECT_TRUE(Rpc().Calls().empty());
    const std::vector<std::string> counts = SpoolLines(GetTemp1FilePath());
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NE(String_Decrypt(counts[0]).find("\"user_id\":\"traceoff\""), std::string::npos);
    EXPECT_EQ(counts[1], "C1");
}

TEST_F(BackServiceTest, ShutdownDuringAnUploadKeepsEveryLine) {
    WriteSpool(GetTemp1FilePath(), "C1\nC2\n");
    WriteSpool(GetTemp2FilePath(), "E1\n");
    // Holds the upload without an answer until Release, which keeps the send in progress while the
    // program shuts down.
    Rpc().Stall("uploadServiceInfo");
    BackService run(FakeSources());
    std::thread startUp([&] { run.SendCachedRecords(); });
    // Continues only once the first upload has reached the peer, so the shutdown is certain to
    // fall inside it.
    ASSERT_TRUE(Rpc().WaitForCalls(1));
    // Meanwhile the collector goes on and the program shuts down.
    std::thread collector([&] {
        for (int i = 0; i < 50; ++i) run.AddCount("c_p_pause");
    });
    // Joining while the upload is still stalled shows that counting does not wait for the network;
    // if it did, the test would hang here.
    collector.join();
    SignalSemaphore(BackServiceStopSemaphore);
    // Has to return while the upload is unanswered, since the release comes only afterwards.
    run.EndBackService();
    Rpc().Release();
    startUp.join();
    // After the release the signalled stop ends the send, so C2 and E1 are never tried.
    EXPECT_EQ(Rpc().Calls().size(), 1u);
    const std::vector<std::string> counts = SpoolLines(GetTemp1FilePath());
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_NE(String_Decrypt(counts[0]).find("\"c_p_pause\":\"50\""), std::string::npos);
    // C1 had no answer when the files were written, so it is kept along with the untried lines.
    EXPECT_EQ(counts[1], "C1");
    EXPECT_EQ(counts[2], "C2");
    EXPECT_EQ(SpoolLines(GetTemp2FilePath()), std::vector<std::string>{"E1"});
}

TEST_F(BackServiceTest, StopSignalEndsTheSendAfterTheUploadInProgress) {
    WriteSpool(GetTemp1FilePath(), "C1\nC2\n");
    BackServiceSources s = FakeSources();
    int uploads = 0;
    s.upload = [&](const std::string&) {
        ++uploads;
        // Signalled from inside the first upload, on the sending thread, so no timing is involved.
        // The upload still counts as successful: C1 leaves the cache and only C2 remains.
        SignalSemaphore(BackServiceStopSemaphore);
        return 0;
    };
    BackService run(s);
    run.SendCachedRecords();
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(run.CachedCountsSnapshot(), std::vector<std::string>{"C2"});
}

}  // namespace
}  // namespace zq::test
