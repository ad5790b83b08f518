// The editor page's parameter object as the handlers read it.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <optional>
#include <string>

#include "common/rpc_request.h"
#include "handlers/image_editor_params.h"

namespace {

// An empty params string leaves the "params" member out altogether, while "null" sends it as JSON
// null, so the two cases stay distinct. The closing brace is added only in the parse call: "[5]"
// ends up as ,"params":[5]} in the text.
XRPC_INFO Request(const std::string& params) {
    XRPC_INFO request;
    std::string text = R"({"jsonrpc":"2.0","method":"async_image_pen")";
    if (!params.empty()) text += R"(,"params":)" + params;
    request.parseRequest(text + "}");
    return request;
}

TEST(EditorParams, NullFirstElementOrNoParametersGiveNoObject) {
    for (const char* params : {"", "[null]", "[]", "null", R"(["text"])", "[5]"}) {
        const XRPC_INFO request = Request(params);
        EXPECT_EQ(EditorParamObject(request), nullptr) << params;
    }
}

// An std::nullopt here means the reader must find no value, which is not the same as 0, false or
// an empty text.
struct ValueCase {
    const char* params;
    std::optional<double> size;
    std::optional<bool> style;
    std::optional<std::string> shape;
};

class EditorParamValues : public testing::TestWithParam<ValueCase> {};

TEST_P(EditorParamValues, NumbersFlagsAndTextsReadInEveryForm) {
    const ValueCase& c = GetParam();
    const XRPC_INFO request = Request(c.params);
    const cJSON* object = EditorParamObject(request);
    // Stops the case here, so the readers below are not run on a null object.
    ASSERT_NE(object, nullptr) << c.params;
    EXPECT_EQ(EditorNumber(object, "size"), c.size) << c.params;
    EXPECT_EQ(EditorFlag(object, "style"), c.style) << c.params;
    EXPECT_EQ(EditorText(object, "shape"), c.shape) << c.params;
}

// The rows fix the conversions: "2.5mm" reads as 2.5 but "wide" as nothing, 3 counts as true, the
// text "false" as false, and the number 7 is no text. In the row with two elements the size of the
// second is ignored.
INSTANTIATE_TEST_SUITE_P(
    Forms, EditorParamValues,
    testing::Values(ValueCase{R"([{"size":7.5,"style":true,"shape":"line"}])", 7.5, true, "line"},
                    ValueCase{R"([{"size":"12","style":0,"shape":"rect"}])", 12.0, false, "rect"},
                    ValueCase{R"([{"size":"2.5mm","style":3}])", 2.5, true, std::nullopt},
                    ValueCase{R"([{"size":"wide","style":"false","shape":7}])", std::nullopt, false,
                              std::nullopt},
                    ValueCase{R"([{}, {"size":1}])", std::nullopt, std::nullopt, std::nullopt},
                    // The main page's form: an object of one-element arrays of texts.
                    ValueCase{R"({"size":["9"],"style":["1"],"shape":["curve"]})", 9.0, true, "curve"}));

}  // namespace
