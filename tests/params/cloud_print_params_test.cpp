/*
 * Runs both versions of the print parameter fetch against a fake cloud and a real database file.
 * Reply builds a signed answer, the fixture queues it in replies_, and the installed callbacks
 * hand the answers out in order while noting what was asked in calls_. A test then checks the
 * returned code and, through Rows, what is left in the table. The callbacks live in the
 * PrintParams singleton and point back into the fixture, so they must be cleared before the
 * fixture goes away.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/package_keys.h"
#include "common/text_conversions.h"
#include "db_test_support.h"
#include "params/database_ctrl.h"
#include "params/print_params.h"
#include "params/print_params_info.h"
#include "printjob/print_config_fixture.h"

namespace {

constexpr char kCheck[] = "t3stChek";
constexpr char kStamp[] = "20261227031500123";  // 17 characters

// Reorders the 17 characters of a stamp the way the digest needs them: "ABCDEFGHIJKLMNOPQ" becomes
// "IJABCDKLEFMNGHOPQ". A stamp shorter than 14 characters would make substr throw, which is why
// Reply calls this for a length of 17 only.
std::string Rearranged(const std::string& ts) {
    return ts.substr(8, 2) + ts.substr(0, 4) + ts.substr(10, 2) + ts.substr(4, 2) + ts.substr(12, 2) +
           ts.substr(6, 2) + ts.substr(14, 3);
}

// One parameter set as the service writes it: a JSON text of string members.
std::string ParameterSet(const std::string& material, const std::string& loopLine, bool withBias = true) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "printer_type", "10105");
    cJSON_AddStringToObject(o, "nozzle_diameter", "0.40");
    cJSON_AddStringToObject(o, "layer_thinckness", "0.2");
    cJSON_AddStringToObject(o, "material", material.c_str());
    cJSON_AddStringToObject(o, "quality", "normal");
    cJSON_AddStringToObject(o, "loop_line", loopLine.c_str());
    if (withBias) cJSON_AddStringToObject(o, "basic_temperature_bias", "7");
    char* text = cJSON_PrintUnformatted(o);
    std::string out = text;
    // The printed text is a separate allocation from the object, so it is copied into `out` first
    // and then both are released.
    cJSON_free(text);
    cJSON_Delete(o);
    return out;
}

// Wraps the sets as the service does: each set is already a JSON text, these become strings in an
// array, and the printed array becomes one string member of the reply. The digest covers exactly
// that printed array, then the rearranged stamp, then the check text, so the array must be printed
// before the digest is made and not changed afterwards.
std::string Reply(const std::vector<std::string>& sets, const std::string& ts = kStamp,
                  bool upperDigest = false) {
    cJSON* array = cJSON_CreateArray();
    for (const std::string& s : sets) cJSON_AddItemToArray(array, cJSON_CreateString(s.c_str()));
    char* text = cJSON_PrintUnformatted(array);
    const std::string parameters = text;
    cJSON_free(text);
    cJSON_Delete(array);
    // A stamp of another length cannot be rearranged, so its reply carries a placeholder digest.
    std::string md5 = ts.size() == 17 ? MD5HexString(parameters + Rearranged(ts) + kCheck) : "x";
    if (upperDigest) StringToUpper(md5);
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "result", "0");
    cJSON_AddStringToObject(o, "ts", ts.c_str());
    cJSON_AddStringToObject(o, "md5", md5.c_str());
    cJSON_AddStringToObject(o, "parameters", parameters.c_str());
    text = cJSON_PrintUnformatted(o);
    std::string out = text;
    cJSON_free(text);
    cJSON_Delete(o);
    return out;
}

// One recorded request. For the second version the field holds the material asked for; for the
// first version it holds the last argument of that call, which is why one test expects "1" here.
struct Call {
    std::string material;
};

class CloudPrintParams : public zq::test::DatabaseTest, public zq::test::PrintConfigEnvironment {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        Install();
        const auto keys = root_.path() / "keys.json";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is passed on.
        std::ofstream(keys) << "{\"PrintParamsCheckText\": \"" << kCheck << "\"}";
        SetPackageKeysFile(keys.string());
        PrinterInfo r;
        std::strcpy(r.m_strSystemSN, "SN9");
        r.m_nSystemType = 10105;
        r.m_dNozzleDiameter = 0.4;
        m_config->SetPrinterInfo(r);
        PrintParamsCloudCalls calls;
        calls.getDeviceParametersV2 = [this](std::string& reply, const std::string&, const std::string&,
                                             const std::string& material, const std::string&,
                                             const std::string&) {
            calls_.push_back({material});
            // With no reply queued the fake fails with -2803 and leaves `reply` untouched.
            // Otherwise the front entry is used up, so a test must queue one reply for each
            // expected request.
            if (replies_.empty()) return -2803;
            reply = replies_.front();
            replies_.erase(replies_.begin());
            // The reply is filled in even when result_ is an error, so a test can show that the
            // text of a failed call is ignored.
            return result_;
        };
        calls.getDeviceParameters = [this](std::string& reply, const std::string&,
                                           const std::string& online) {
            calls_.push_back({online});
            if (replies_.empty()) return -2803;
            reply = replies_.front();
            replies_.erase(replies_.begin());
            return result_;
        };
        PrintParams::instance()->SetCloudCalls(calls);
        ASSERT_EQ(0, db->DB_PrintParams_Open());
        // A row of another material that a full replacement removes.
        PrintParamsInfo old;
        old.loop_line = "old";
        db->DB_PrintParams_UpdateInfo("10105", "0.40", "0.2", "PETG", "NORMAL", old);
    }
    // The cloud calls go first because they capture this fixture; the rest is undone in the
    // reverse order of SetUp.
    void TearDown() override {
        PrintParams::instance()->SetCloudCalls({});
        SetPackageKeysFile("");
        Remove();
        DatabaseTest::TearDown();
    }
    // Gives one line per row as "material|loop_line|bias", sorted by material. A missing bias
    // shows as nothing after the last bar, so the row from SetUp reads "PETG|old|".
    std::string Rows() {
        return Sql(
            "printparams.db",
            "select material, loop_line, basic_temperature_bias from main_printparams order by material");
    }

    DatabaseCtrl* db = DatabaseCtrl::instance();
    std::vector<std::string> replies_;
    std::vector<Call> calls_;
    int result_ = 0;
};

TEST_F(CloudPrintParams, ReplacesThePrinterTypesRows) {
    replies_ = {Reply({ParameterSet("abs", "0.41"), ParameterSet("pla", "0.42")})};
    EXPECT_EQ(0, PrintParams::instance()->GePrintParamsFromServer());
    ASSERT_EQ(1u, calls_.size());
    EXPECT_EQ("ABS", calls_[0].material);  // "Unknown" material asks for ABS
    EXPECT_EQ("ABS|0.41|7\nPLA|0.42|7\n", Rows());
    const std::string log = TakeLog();
    EXPECT_NE(std::string::npos, log.find("GePrintParamsFromServer OK"));
    // The check text takes part in the digest and must not show up in the log.
    EXPECT_EQ(std::string::npos, log.find(kCheck));
}

TEST_F(CloudPrintParams, FirstVersionNeverStoresTheTemperatureBias) {
    // The set does carry a bias of 7, yet the row expected below has none.
    replies_ = {Reply({ParameterSet("abs", "0.41")})};
    EXPECT_EQ(0, PrintParams::instance()->UpdateParamFromServerToDB());
    EXPECT_EQ("1", calls_.at(0).material);
    EXPECT_EQ("ABS|0.41|\n", Rows());
}

TEST_F(CloudPrintParams, RefusedMaterialAsksAgainForAbs) {
    CPrintMaterial pla;
    std::strcpy(pla.b2, "PLA");
    std::strcpy(pla.b3, "ZQ");
    m_config->SetMaterials({pla});
    PrinterInfo r = m_config->PrinterInfoCopy();
    r.m_nMaterialId = pla.b1;
    m_config->SetPrinterInfo(r);
    // The first answer refuses the chosen material and the second serves the repeated request.
    // With just one reply queued, the second request would fail with -2803.
    replies_ = {R"({"result":"1","message":"no such material"})", Reply({ParameterSet("abs", "0.5")})};
    EXPECT_EQ(0, PrintParams::instance()->GePrintParamsFromServer());
    ASSERT_EQ(2u, calls_.size());
    EXPECT_EQ("ABS", calls_[1].material);
    EXPECT_EQ("ABS|0.5|7\n", Rows());
}

TEST_F(CloudPrintParams, RefusedAbsDeletesItsRowOnly) {
    PrintParamsInfo abs;
    abs.loop_line = "kept?";
    db->DB_PrintParams_UpdateInfo("10105", "0.40", "0.2", "ABS", "NORMAL", abs);
    replies_ = {R"({"result":0})"};  // a number is no "0" text: a refusal
    EXPECT_EQ(0, PrintParams::instance()->GePrintParamsFromServer());
    // A refusal for ABS itself is not asked again, since that would repeat the same request. The
    // row stored for ABS goes, the PETG row stays, and the fetch still counts as successful.
    EXPECT_EQ(1u, calls_.size());
    EXPECT_EQ("PETG|old|\n", Rows());
}

// One faulty reply with the result that each version of the fetch must give for it; the two
// versions use different codes for the same fault.
struct BadReply {
    const char* name;
    int secondVersion;  // result of GePrintParamsFromServer
    int firstVersion;   // result of UpdateParamFromServerToDB
    std::string reply;
};

class BadReplies : public CloudPrintParams, public ::testing::WithParamInterface<BadReply> {};

TEST_P(BadReplies, LeaveTheDatabaseAlone) {
    replies_ = {GetParam().reply};
    EXPECT_EQ(GetParam().secondVersion, PrintParams::instance()->GePrintParamsFromServer());
    // Queued a second time because the first fetch has taken it from the queue.
    replies_ = {GetParam().reply};
    EXPECT_EQ(GetParam().firstVersion, PrintParams::instance()->UpdateParamFromServerToDB());
    EXPECT_EQ("PETG|old|\n", Rows());
}

// The first two have a stamp one character short or long. The upper-case digest has the right
// digits but is refused, so the comparison is by exact case. The empty array is correctly signed
// and fails just for holding no sets. An empty reply is no error in either version.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReplies,
    ::testing::Values(
        BadReply{"StampOf16", 0, -3001, Reply({ParameterSet("abs", "1")}, "2026122703150012")},
        BadReply{"StampOf18", 0, -3001, Reply({ParameterSet("abs", "1")}, "202612270315001234")},
        BadReply{"UpperCaseDigest", -3006, -3002, Reply({ParameterSet("abs", "1")}, kStamp, true)},
        BadReply{"EmptyArray", -3007, -3003, Reply({})}, BadReply{"EmptyReply", 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudPrintParams, QuietAndFailedCalls) {
    replies_ = {"x"};
    result_ = -700;
    // The failed call's own code comes back unchanged. Had the text "x" been parsed, the result
    // would be -3004, as for the text that is not JSON below.
    EXPECT_EQ(-700, PrintParams::instance()->GePrintParamsFromServer());
    replies_ = {"x"};
    result_ = -2804;
    EXPECT_EQ(-2804, PrintParams::instance()->GePrintParamsFromServer());
    result_ = 0;
    replies_ = {"not json"};
    EXPECT_EQ(-3004, PrintParams::instance()->GePrintParamsFromServer());
    replies_ = {"not json"};
    EXPECT_EQ(-3000, PrintParams::instance()->UpdateParamFromServerToDB());
    EXPECT_EQ("PETG|old|\n", Rows());
}

TEST_F(CloudPrintParams, FirstVersionRefusalDeletesTheType) {
    replies_ = {R"({"result":"2","message":"gone"})"};
    // The same -3000 comes back for a text that is not JSON, but there the rows stay. Here a
    // proper refusal removes the printer type's rows, PETG included, so the code alone does not
    // tell what happened to the table.
    EXPECT_EQ(-3000, PrintParams::instance()->UpdateParamFromServerToDB());
    EXPECT_EQ("", Rows());
}

// Before the program installs its cloud calls (and after a test clears them) the fetches
// fail as a failed call does and leave the database alone.
TEST_F(CloudPrintParams, WithoutCloudCallsBothFetchesFail) {
    PrintParams::instance()->SetCloudCalls({});
    EXPECT_EQ(-2804, PrintParams::instance()->GePrintParamsFromServer());
    EXPECT_EQ(-2803, PrintParams::instance()->UpdateParamFromServerToDB());
    // The fixture's fakes were replaced by the empty set, so nothing may be recorded.
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ("PETG|old|\n", Rows());
}

}  // namespace
