// What the account pages' requests compute from the service's replies.

#include <gtest/gtest.h>

#include "cloud/account_replies.h"

namespace zq::test {
namespace {

// An address counts only when result is the number 0 and accountInfo, itself JSON inside a string,
// holds a non-empty email. The string "0" is refused like a missing result.
TEST(AccountReplies, EmailFromUserInformation) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"result":0,"accountInfo":"{\"email\":\"a@b.c\"}"})", "a@b.c"},
        {R"({"result":"0","accountInfo":"{\"email\":\"a@b.c\"}"})", ""},
        {R"({"result":1,"accountInfo":"{\"email\":\"a@b.c\"}"})", ""},
        {R"({"accountInfo":"{\"email\":\"a@b.c\"}"})", ""},
        {R"({"result":0,"accountInfo":""})", ""},
        {R"({"result":0,"accountInfo":"{\"name\":\"x\"}"})", ""},
        {R"({"result":0,"accountInfo":"{\"email\":\"\"}"})", ""},
        {R"({"result":0,"accountInfo":"not json"})", ""},
        {"<html>", ""},
    };
    for (const auto& [reply, email] : cases) {
        // The marker text shows that a refused reply leaves the caller's string alone.
        std::string read = "untouched";
        EXPECT_EQ(AccountEmailFromUserInfo(reply, read), !email.empty()) << reply;
        EXPECT_EQ(read, email.empty() ? "untouched" : email) << reply;
    }
    EXPECT_EQ(CloudReply_Email("a@b.c"), "{\"email\":\"a@b.c\"}");
    // The reply is wrapped as a string value, so its inner quotes must come out escaped.
    EXPECT_EQ(CloudReply_Return("{\"result\":0}"), "{\"return\":\"{\\\"result\\\":0}\"}");
}

}  // namespace
}  // namespace zq::test
