/*
 * Tests the readers that pull one named member out of JSON, given as text or as a parsed node, and
 * the helpers that turn a single cJSON item into text, a number or a key value. Each reader has
 * its own failure code and overwrites its output even when it fails, so outputs start with a stale
 * value that must disappear. Failures also go to the process-wide error recorder and to stderr,
 * which is why the reader tests clear the recorder around each run. Nodes parsed here belong to
 * the test and are freed after their last use.
 */
#include "common/json_readers.h"

#include <gtest/gtest.h>

#include "common/error_code.h"
#include "common/json_values.h"

namespace {

class JsonReadersTest : public ::testing::Test {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }
};

// On failure the expected output is an empty string, not the previous content.
struct StringCase {
    const char* name;
    std::string json, key;
    int ret;
    std::string out;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. It makes failures show the case name instead of the raw members.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonGetDataTest : public JsonReadersTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(JsonGetDataTest, TextAndNodeFormsAgree) {
    const auto& c = GetParam();
    std::string out = "stale";
    EXPECT_EQ(Json_GetData(c.json, c.key, out), c.ret);
    EXPECT_EQ(out, c.out);
    // Malformed text parses to null, so those cases also feed a null node to the second form,
    // which must give the same code. cJSON_Delete accepts null.
    cJSON* node = cJSON_Parse(c.json.c_str());
    out = "stale";
    EXPECT_EQ(Json_GetData(node, c.key, out), c.ret);
    EXPECT_EQ(out, c.out);
    cJSON_Delete(node);
}

// The name is matched without regard to case and only among the top object's own members: neither
// the nested "a" nor the one inside an array is found. A member that is not a string, such as 5 or
// null, fails with the same code as a missing one.
INSTANTIATE_TEST_SUITE_P(Table, JsonGetDataTest,
                         ::testing::Values(StringCase{"Exact", R"({"a":"x"})", "a", 0, "x"},
                                           StringCase{"CaseIgnored", R"({"a":"x"})", "A", 0, "x"},
                                           StringCase{"Missing", R"({"a":"x"})", "b", -102, ""},
                                           StringCase{"Number", R"({"n":5})", "n", -102, ""},
                                           StringCase{"Null", R"({"n":null})", "n", -102, ""},
                                           StringCase{"Object", R"({"o":{"a":"x"}})", "a", -102, ""},
                                           StringCase{"NotJson", "{oops", "a", -102, ""},
                                           StringCase{"EmptyText", "", "a", -102, ""},
                                           StringCase{"EmptyName", R"({"":"x"})", "", -102, ""},
                                           StringCase{"TopArray", R"([{"a":"x"}])", "a", -102, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonReadersTest, FailureDetailIsKeyAndBoundedExcerpt) {
    // The reply starts with 19 characters and goes on with 200 sevens. Finding no run of 100
    // sevens in the log means that the excerpt is shorter than 119 characters.
    const std::string account = std::string(R"({"userid":"ACCOUNT-)") + std::string(200, '7') + R"("})";
    std::string out;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Json_GetData(account, "b", out), -102);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string excerpt = account.substr(0, kJsonReportExcerpt);
    EXPECT_NE(log.find("[" + excerpt + "...; key:b] (Json_GetData)"), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(100, '7')), std::string::npos) << "the whole reply is never logged";
    // The chain would hold two entries if an inner and an outer function both recorded the same
    // failure.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(102)") << "reported once";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Json_GetData(R"({"a":"x"})", "b", out), -102);
    // Without a cut there is no "..." before the key.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(R"([{"a":"x"}; key:b] (Json_GetData))"),
              std::string::npos)
        << "a short reply is shown whole";
}

TEST_F(JsonReadersTest, NodeFormsWithNullNodeLogTheName) {
    std::string out = "stale";
    int n = 7;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Json_GetData(static_cast<const cJSON*>(nullptr), "token", out), -102);
    EXPECT_EQ(Json_GetData_INT(static_cast<const cJSON*>(nullptr), "count", n), -101);
    // With no node there is no text to quote, so the log detail is the name alone. The integer is
    // set to -999, which marks a value that was not read.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(n, -999);
    EXPECT_NE(log.find("[token] (Json_GetData)"), std::string::npos) << log;
    EXPECT_NE(log.find("[count] (Json_GetData_INT)"), std::string::npos) << log;
}

struct IntCase {
    const char* name;
    std::string json, key;
    int ret, out;
};
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonGetDataIntTest : public JsonReadersTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(JsonGetDataIntTest, TextAndNodeFormsAgree) {
    const auto& c = GetParam();
    // The start value differs from every expected one, so a match proves that the call wrote the
    // output.
    int out = 12345;
    EXPECT_EQ(Json_GetData_INT(c.json, c.key, out), c.ret);
    EXPECT_EQ(out, c.out);
    cJSON* node = cJSON_Parse(c.json.c_str());
    out = 12345;
    EXPECT_EQ(Json_GetData_INT(node, c.key, out), c.ret);
    EXPECT_EQ(out, c.out);
    cJSON_Delete(node);
}

// Fractions are cut toward zero: -2.9 gives -2, where rounding down would give -3. A string or a
// boolean that is present counts as success with value 0, so a result of 0 does not prove that the
// member was a number.
INSTANTIATE_TEST_SUITE_P(Table, JsonGetDataIntTest,
                         ::testing::Values(IntCase{"Number", R"({"n":5})", "n", 0, 5},
                                           IntCase{"TruncatedTowardZero", R"({"n":-2.9})", "N", 0, -2},
                                           IntCase{"DigitString", R"({"n":"42"})", "n", 0, 0},
                                           IntCase{"Bool", R"({"n":true})", "n", 0, 0},
                                           IntCase{"Missing", R"({"n":5})", "m", -101, -999},
                                           IntCase{"EmptyText", "", "n", -101, -999},
                                           IntCase{"NotJson", "[1,", "n", -101, -999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonReadersTest, ArrayStringPrintsAnyMemberAsJson) {
    std::string out = "stale";
    EXPECT_EQ(Json_GetData_ArrayString(R"({"s":"text"})", "s", out), 0);
    // The member is printed as JSON, so a string keeps its quotes, unlike with Json_GetData.
    EXPECT_EQ(out, "\"text\"");
    EXPECT_EQ(Json_GetData_ArrayString(R"({"list":[1,{"a":2}]})", "LIST", out), 0);
    // Parsing the output again checks the content without depending on the printer's spacing.
    cJSON* back = cJSON_Parse(out.c_str());
    ASSERT_TRUE(cJSON_IsArray(back));
    EXPECT_EQ(cJSON_GetArraySize(back), 2);
    cJSON_Delete(back);
    EXPECT_EQ(Json_GetData_ArrayString(R"({"list":[]})", "x", out), -100);
    EXPECT_EQ(out, "");
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -100);
}

// --- Single values --------------------------------------------------------------------

struct ValueCase {
    const char* name;
    std::string json;  // the item is the member "v"
    std::string text;
    double number;
    bool isInt;
};
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JsonValueTest, Reads) {
    const auto& c = GetParam();
    cJSON* root = cJSON_Parse(("{\"v\":" + c.json + "}").c_str());
    ASSERT_NE(root, nullptr);
    // The item is owned by root, so root may be freed only after all three reads.
    const cJSON* item = cJSON_GetObjectItem(root, "v");
    EXPECT_EQ(JsonItemToString(item), c.text);
    EXPECT_DOUBLE_EQ(JsonItemToDouble(item), c.number);
    EXPECT_EQ(JsonItemIsInt(item), c.isInt);
    cJSON_Delete(root);
}

// Whole numbers within int range print without decimals, and others with six. The lower bound
// -2147483648 still counts as an int, but 2147483648 is one too many for it. Booleans and numeric
// strings convert to a number, yet are not ints: "1.5e2" keeps its text and reads as 150.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonValueTest,
    ::testing::Values(ValueCase{"WholeDouble", "3.0", "3", 3, true},
                      ValueCase{"Fraction", "2.5", "2.500000", 2.5, false},
                      ValueCase{"Negative", "-7", "-7", -7, true},
                      ValueCase{"IntMin", "-2147483648", "-2147483648", -2147483648.0, true},
                      ValueCase{"BeyondInt", "2147483648", "2147483648.000000", 2147483648.0, false},
                      ValueCase{"True", "true", "1", 1, false}, ValueCase{"False", "false", "0", 0, false},
                      ValueCase{"NumericString", "\"1.5e2\"", "1.5e2", 150, false},
                      ValueCase{"Null", "null", "", 0, false}, ValueCase{"Array", "[1]", "[1]", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonValues, AbsentItemsAndKeyNames) {
    EXPECT_EQ(JsonItemToString(nullptr), "");
    EXPECT_EQ(JsonItemToDouble(nullptr), 0);
    EXPECT_FALSE(JsonItemIsInt(nullptr));
    EXPECT_EQ(JsonKeyToInt(nullptr), 0);
    cJSON* root = cJSON_Parse(R"({"-3506":"a"," 12x":"b","name":"c"})");
    const cJSON* first = root->child;
    EXPECT_EQ(JsonKeyToInt(first), -3506);
    // Leading space is skipped and reading stops at the first non-digit, so " 12x" gives 12; a
    // name without digits gives 0, the same as no name at all.
    EXPECT_EQ(JsonKeyToInt(first->next), 12);
    EXPECT_EQ(JsonKeyToInt(first->next->next), 0);
    cJSON* array = cJSON_Parse("[1]");
    EXPECT_EQ(JsonKeyToInt(array->child), 0) << "no key name";
    cJSON_Delete(array);
    cJSON_Delete(root);
    cJSON* obj = cJSON_Parse(R"({"a":{"b":1}})");
    const std::string text = JsonItemToString(cJSON_GetObjectItem(obj, "a"));
    // Objects are printed over several lines, so code that compares or stores this text must
    // expect line breaks.
    EXPECT_NE(text.find('\n'), std::string::npos) << "formatted print";
    cJSON_Delete(obj);
}

}  // namespace
