// The handler object through the real dispatcher: the method table, the naming rule, the
// reply scripts as the page receives them, worker replies and the parameter numbers.

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "common/config_store.h"
#include "handlers/page_params.h"
#include "handlers/page_worker.h"
#include "page_test_env.h"
#include "platform/main_queue.h"

namespace zq::test {
namespace {

// Requests go out by method name, and the tests read either the decoded answer or, where escaping
// and the number of replies matter, the raw reply script. The stored AutoLogin setting serves as
// the probe: its setter and getter show whether a request reached its operation and which value
// came through. The number and flag parsers need no dispatcher and are called directly on tables
// of texts.
class HandlerFrameTest : public PageHandlerTest {};

TEST_F(HandlerFrameTest, TableHoldsTheHundredFortyNamesWithTwoCancels) {
    const auto& names = BrowserCallbackAsycn::RegisteredMethodNames();
    EXPECT_EQ(names.size(), 140u);
    // A set drops duplicates, so an equal size proves that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 140u);
    EXPECT_EQ(names.front(), "async_test");
    EXPECT_EQ(names.back(), "async_ChangeModelColor");
    const auto& table = m_manager.functionMap();
    ASSERT_EQ(table.size(), 140u);
    size_t cancels = 0;
    for (const auto& [name, entry] : table) {
        EXPECT_EQ(entry.target, m_handler) << name;
        // The selector is derived from the key: "async_print_preview" has to give
        // "async_print_preview:rpcInfo:".
        EXPECT_EQ(entry.handlerSelector, name + ":rpcInfo:");
        if (!entry.cancelSelector.empty()) ++cancels;
    }
    // With the total fixed at two and both holders named below, no other method can have a cancel
    // selector.
    EXPECT_EQ(cancels, 2u);
    EXPECT_EQ(table.at("async_read_printer_status").cancelSelector, "cancel_async_read_printer_status");
    EXPECT_EQ(table.at("async_print_preview").cancelSelector, "cancel_async_print_preview");
}

TEST_F(HandlerFrameTest, UnlistedOperationIsReachedByItsName) {
    // Fatal on purpose: if the name were in the table, the answer below would no longer show that
    // an unlisted operation is found by name.
    ASSERT_EQ(m_manager.functionMap().count("async_login_get_autologin"), 0u);
    EXPECT_EQ(Answer("async_login_get_autologin"), Ok(R"({"auto":"0"})"));
}

TEST_F(HandlerFrameTest, NamesWithoutOperationChangeNothing) {
    // Starts at "1" while each request carries "0", so a name wrongly resolved to the setter would
    // show up as a changed value.
    WriteConfigValue("Global", "AutoLogin", "1", true);
    for (const char* name :
         {"async_fit", "async_update", "async_nope", "async_login_set_autologin:rpcInfo:", ""})
        EXPECT_EQ(Answer(name, Params({{"auto", "0"}})), Error()) << name;
    EXPECT_EQ(Global("AutoLogin"), "1");
    EXPECT_TRUE(Events().empty());
}

TEST_F(HandlerFrameTest, ReplyWithQuotesLineBreaksAndNonAsciiStaysInsideItsLiteral) {
    // The value mixes the characters that could break the script: both quote marks, a line break,
    // a backslash and a two-byte UTF-8 letter.
    ASSERT_EQ(Answer("async_login_set_autologin", Params({{"auto", "it's \"x\"\n\xC3\xA9 <\\>"}})), Done());
    m_view.Clear();
    Send("async_login_get_autologin");
    const std::vector<std::string> scripts = ReplyScripts();
    ASSERT_EQ(scripts.size(), 1u);
    // Two layers of escaping are visible here. JSON turns the double quote into \" and
    // percent-encoding makes that %5C%22; the line break becomes \n and then %5Cn. The apostrophe
    // needs no JSON escape but must become %27, or it would end the single-quoted script literal.
    EXPECT_EQ(scripts[0],
              "window.jsonrpcQuery.success('K', "
              "'%7B%22result%22:%7B%22auto%22:%22it%27s%20%5C%22x%5C%22%5Cn%C3%A9%20%3C%5C%5C%3E%22%7D%7D')");
}

TEST_F(HandlerFrameTest, ParamsMissingEmptyOrNullReadAsEmpty) {
    for (const char* params : {"", "{}", R"({"auto":[]})", R"({"auto":[null]})", "null"}) {
        // Set anew for each text, so the empty value read afterwards was written by this request
        // and is not left from the one before.
        WriteConfigValue("Global", "AutoLogin", "1", true);
        EXPECT_EQ(Answer("async_login_set_autologin", params), Done()) << params;
        EXPECT_EQ(Global("AutoLogin"), "") << params;
    }
    // Parameter values come as arrays, and only the first element counts.
    EXPECT_EQ(Answer("async_login_set_autologin", R"({"auto":["a","b"]})"), Done());
    EXPECT_EQ(Global("AutoLogin"), "a");
}

TEST_F(HandlerFrameTest, WorkerRepliesArriveOnTheMainThreadAfterTheHandlerReturned) {
    m_view.Clear();
    Send("async_update_getnewver");
    // The handler returned without answering; the worker's reply waits for the main queue.
    WaitForWorkers();
    const std::vector<std::string> scripts = ReplyScripts();
    // Exactly one script: the worker must neither stay silent nor answer twice.
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22newver%22:%22%22%7D%7D')");
    EXPECT_EQ(RunningPageWorkers(), 0u);
}

// One text with the results expected from the three parsers: integer for PageInt, number for
// PageDouble, and strict for whether PageIntStrict yields a value at all. Where it does, that
// value must equal integer.
struct NumberCase {
    const char* text;
    int integer;
    double number;
    bool strict;
};

class PageNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PageNumbers, FollowTheIntegerAndDecimalRules) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(PageInt(c.text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(PageDouble(c.text), c.number) << c.text;
    EXPECT_EQ(PageIntStrict(c.text).has_value(), c.strict) << c.text;
    if (c.strict) {
        EXPECT_EQ(*PageIntStrict(c.text), c.integer);
    }
}

// Parsing stops at the first character that does not fit. "1e3" is 1 as an integer but 1000 as a
// decimal; ".5" has no leading digit, so the integer is 0 and the strict form refuses it. "0x10"
// stops at the x and gives a valid 0, also as a decimal. "99999999999" is clamped to 2147483647 by
// PageInt and refused by PageIntStrict.
INSTANTIATE_TEST_SUITE_P(Texts, PageNumbers,
                         ::testing::Values(NumberCase{"", 0, 0, false}, NumberCase{"abc", 0, 0, false},
                                           NumberCase{"12", 12, 12, true}, NumberCase{"  -7x", -7, -7, true},
                                           NumberCase{"+3.75", 3, 3.75, true},
                                           NumberCase{"1e3", 1, 1000, true}, NumberCase{".5", 0, 0.5, false},
                                           NumberCase{"- 4", 0, 0, false}, NumberCase{"0x10", 0, 0, true},
                                           NumberCase{"inf", 0, 0, false},
                                           NumberCase{"99999999999", 2147483647, 99999999999.0, false},
                                           // The ends of the integer range are numbers; one past is not.
                                           NumberCase{"2147483647", INT_MAX, 2147483647.0, true},
                                           NumberCase{"2147483648", INT_MAX, 2147483648.0, false},
                                           NumberCase{"-2147483648", INT_MIN, -2147483648.0, true},
                                           NumberCase{"-2147483649", INT_MIN, -2147483649.0, false}));

TEST(PageFlagText, OnlyTheWholeTextOneIsYes) {
    EXPECT_TRUE(PageFlag("1"));
    // The comparison is exact: neither surrounding spaces, a leading zero nor a word for yes is
    // accepted.
    for (const char* text : {"", "0", "true", "1 ", " 1", "01", "yes"}) EXPECT_FALSE(PageFlag(text)) << text;
}

}  // namespace
}  // namespace zq::test
