// The signed store request: address, account fields, the signature as the store checks it,
// and how replies are judged.

#include <gtest/gtest.h>

#include "common/package_keys.h"
#include "net/network_ctrl.h"
#include "store/store_ctrl.h"
#include "store/store_test_env.h"

namespace zq::test {
namespace {

// Adds nothing to StoreTest; it gives these tests a suite name of their own.
class StoreRequestTest : public StoreTest {};

TEST_F(StoreRequestTest, AddressIsTheApiBaseAndTheOperationWord) {
    EXPECT_EQ(StoreCtrl::StoreRequestUrl("vRecommendList"),
              m_store->ApiBase(kStoreHost) + "apiTrevik.php?r=trevikApi/vRecommendList");
}

TEST_F(StoreRequestTest, WithoutAccountTheIdsAreSentEmptyAndTheRequestIsSigned) {
    m_store->SetReply("category", R"({"error_code":0,"data":[]})");
    std::string reply;
    // The 0 returned speaks for the transport only. The reply comes back as raw text, and judging
    // its error_code is left to CheckReplyCode.
    ASSERT_EQ(StoreCtrl::PostStoreRequest("category", StoreCtrl::AccountFields(), 0, reply), 0);
    EXPECT_EQ(reply, R"({"error_code":0,"data":[]})");
    const auto requests = m_store->RequestsOf("category");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].signatureValid) << requests[0].problem;
    // Presence is checked apart from the value: without an account the field is still sent, only
    // empty.
    EXPECT_TRUE(requests[0].HasField("tranID"));
    EXPECT_EQ(requests[0].Field("tranID"), "");
    EXPECT_EQ(requests[0].Field("userID"), "");
    EXPECT_EQ(requests[0].Field("app_key"), kTestAppKey);
}

TEST_F(StoreRequestTest, LoggedInAccountSendsItsIds) {
    SetAccount("4711", "tr-99");
    m_store->SetReply("myPoints", R"({"error_code":0,"points":3})");
    std::string reply;
    RequestParams fields = StoreCtrl::AccountFields();
    // Characters with a meaning in a form body: unescaped, "&" would start a new field and "+"
    // would read as a space. They must arrive unchanged and still match the signature.
    fields.emplace_back("name", "Vase \xC3\xA9+&=");
    ASSERT_EQ(StoreCtrl::PostStoreRequest("myPoints", fields, 0, reply), 0);
    const auto requests = m_store->RequestsOf("myPoints");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].signatureValid) << requests[0].problem;
    EXPECT_EQ(requests[0].Field("userID"), "4711");
    EXPECT_EQ(requests[0].Field("tranID"), "tr-99");
    EXPECT_EQ(requests[0].Field("name"), "Vase \xC3\xA9+&=");
}

// The server's own check refuses a request signed with another secret.
TEST_F(StoreRequestTest, RequestSignedWithAnotherSecretIsRefusedByTheStore) {
    // Only the secret differs from the usual keys; the app key and address stay right, so the
    // refusal can come from nothing but the signature. The file is named again afterwards so that
    // its new content is used.
    WriteFileText(m_keysFile, std::string("{\"StoreAppKey\":\"") + kTestAppKey +
                                  "\",\"StoreSigningSecret\":\"not-the-secret\",\"StoreApiBase\":\"" +
                                  m_store->ApiBase(kStoreHost) + "\"}");
    SetPackageKeysFile(m_keysFile.string());
    m_store->SetReply("like", R"({"error_code":0})");
    std::string reply;
    // The success reply set above is never given: the store answers with code 4001 before it gets
    // that far, and StoreRequest turns that into false.
    EXPECT_FALSE(
        StoreCtrl::StoreRequest("like", StoreCtrl::AccountFields(), 0, L"Model_Like", L"mID", "5", reply));
    const auto requests = m_store->RequestsOf("like");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].signatureValid);
    EXPECT_EQ(requests[0].problem, "signature mismatch");
    EXPECT_NE(TakeLog().find("Model_Like ERROR,error_code: 4001 errorMsg: bad request: signature mismatch"),
              std::string::npos);
}

// Multipart uploads are signed over their text fields; the file part is not signed.
TEST_F(StoreRequestTest, UploadToTheStoreIsSignedWithoutItsFile) {
    const auto file = m_root->path() / "pack.zip";
    WriteFileText(file, std::string(1536, 'z'));
    m_store->SetReply("create", R"({"error_code":0,"data":{"moid":"12"}})");
    UploadFormInfo form;
    // Each flag goes with one of the members filled in below.
    form.flags = UploadFormInfo::kFile | UploadFormInfo::kTranID | UploadFormInfo::kUserID |
                 UploadFormInfo::kModelName;
    form.filePath = file.wstring();
    form.tranID = L"t";
    form.userID = L"u";
    form.mName = "Vase \xC3\xA9";
    UploadTaskInfo task;
    EXPECT_EQ(NetworkCtrl::instance()->UploadFile(StoreCtrl::StoreRequestUrl("create"), form, &task), 0);
    // Result code 1 marks a reply with error_code 0; it is not the error code itself.
    EXPECT_EQ(task.resultCode, 1);
    const auto requests = m_store->RequestsOf("create");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].signatureValid) << requests[0].problem;
    ASSERT_EQ(requests[0].files.size(), 1u);
    EXPECT_EQ(requests[0].files[0].name, "files");
    EXPECT_EQ(requests[0].files[0].content.size(), 1536u);
    EXPECT_EQ(requests[0].Field("mName"), "Vase \xC3\xA9");
}

TEST(StoreSignature, MatchesAWorkedExample) {
    // Ordered: app_key, b (key + "*==*" + value compared), client, v.
    const std::string expected = UpperMd5("app_keyKb1b2clientpcv1.0S");
    EXPECT_EQ(StoreTestServer::Signature(
                  {{"v", "1.0"}, {"client", "pc"}, {"b", "2"}, {"app_key", "K"}, {"b", "1"}}, "S"),
              expected);
}

struct ReplyCase {
    const char* name;
    const char* reply;
    bool ok;
    int code;
    const char* line;  // expected log line part; empty: none
};

// Takes the parameter through WithParamInterface because StoreTest is already a test class;
// TestWithParam would bring in a second Test base.
class StoreReplyTest : public StoreTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(StoreReplyTest, ReplyCodeIsJudged) {
    const ReplyCase& c = GetParam();
    TakeLog();
    int code = 0;
    EXPECT_EQ(StoreCtrl::CheckReplyCode(c.reply, L"Op", &code), c.ok);
    EXPECT_EQ(code, c.code);
    const std::string log = TakeLog();
    if (*c.line != '\0') {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // An accepted reply must leave no error line, whatever the case expects in `line`.
    if (c.ok) {
        EXPECT_EQ(log.find("Op ERROR"), std::string::npos);
    }
}

// Code -999 means no error_code could be read, be it a JSON object without one or text that is no
// JSON. The last argument turns each case's name into its test name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, StoreReplyTest,
    ::testing::Values(ReplyCase{"Success", R"({"error_code":0,"data":[]})", true, 0, ""},
                      ReplyCase{"EmptyObject", "{}", false, -999, "Op ERROR,error_code: -999 errorMsg: \r"},
                      ReplyCase{"NotJson", "<html>", false, -999, "Op ERROR,error_code: -999 errorMsg: "},
                      ReplyCase{"ServerError", R"({"error_code":12,"error":"no such model"})", false, 12,
                                "Op ERROR,error_code: 12 errorMsg: no such model"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreRequestTest, TransportFailureLogsTheOperationLine) {
    // Points the store at port 1 of the loopback address, where no server is expected to listen,
    // so the connection fails before any reply exists.
    WriteFileText(m_keysFile, std::string("{\"StoreAppKey\":\"") + kTestAppKey +
                                  "\",\"StoreSigningSecret\":\"" + kTestSecret +
                                  "\",\"StoreApiBase\":\"https://127.0.0.1:1/\"}");
    SetPackageKeysFile(m_keysFile.string());
    std::string reply;
    EXPECT_FALSE(StoreCtrl::StoreRequest("info", {}, 2, L"Model_GetInfo", L"mID", "8", reply));
    // With no reply to judge, the line carries the id's name and value and an empty "Receive:"
    // part instead of an error code.
    EXPECT_NE(TakeLog().find("Model_GetInfo ERROR\xEF\xBC\x8CmID: 8 Receive:"), std::string::npos);
}

struct IdCase {
    const char* id;
    bool valid;
};

// Needs no store or account, as the check is a static function of the text alone.
class StoreIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(StoreIdTest, OnlyDigitsNameFiles) {
    EXPECT_EQ(StoreCtrl::IsValidStoreId(GetParam().id), GetParam().valid);
}

// An id is one to twenty ASCII digits, checked as text: twenty pass and twenty-one do not. The
// bytes D9 A3 are an Arabic-Indic three in UTF-8, a digit to Unicode but refused here.
INSTANTIATE_TEST_SUITE_P(Ids, StoreIdTest,
                         ::testing::Values(IdCase{"123", true}, IdCase{"0", true},
                                           IdCase{"12345678901234567890", true},
                                           IdCase{"123456789012345678901", false}, IdCase{"", false},
                                           IdCase{"*", false}, IdCase{"7*", false}, IdCase{"../7", false},
                                           IdCase{"7/1", false}, IdCase{"7 ", false}, IdCase{"-7", false},
                                           IdCase{"7.1", false}, IdCase{"\xD9\xA3", false},
                                           IdCase{"?", false}));

}  // namespace
}  // namespace zq::test
