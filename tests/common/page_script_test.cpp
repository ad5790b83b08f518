/*
 * Covers the way from C++ to the scripts of the web pages and back: building and routing calls,
 * quoting text as JavaScript literals, reading request parameters, and the regions that block the
 * mouse. The script tests install two recording views and compare the scripts that arrive there.
 * The test thread is bound as the main thread, so it has to pump the queue when a worker makes a
 * call. The mouse slots are process-wide and are set anew by the tests that use them.
 */
#include "common/page_script.h"

#include <gtest/gtest.h>

#include <vector>

#include <atomic>
#include <thread>

#include "common/mouse_block_region.h"
#include "common/page_request_params.h"
#include "common/rpc_request.h"
#include "common/text_conversions.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"

namespace {

using platform::RecordingPageView;

// Provides the two recording views and makes the running test thread the main thread.
class PageScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainQueue::BindCurrentThread();
        platform::SetMainPageView(&main_);
        platform::SetImageEditorPageView(&editor_);
    }
    // The views are members of the fixture, so the global pointers have to be cleared before they
    // are destroyed.
    void TearDown() override {
        platform::SetMainPageView(nullptr);
        platform::SetImageEditorPageView(nullptr);
    }
    // Reduces the recorded calls to their script text, in the order they arrived.
    std::vector<std::string> Scripts(const RecordingPageView& v) {
        std::vector<std::string> s;
        for (const auto& c : v.Calls()) s.push_back(c.script);
        return s;
    }
    RecordingPageView main_, editor_;
};

TEST_F(PageScriptTest, FunctionCallScriptAndLogLine) {
    ::testing::internal::CaptureStderr();
    // View number 1 is the main page; the editor must receive nothing.
    RunJSFunc(1, std::wstring(L"Color.change"), std::wstring(L"color-default"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Scripts(main_), std::vector<std::string>{"Color.change('color-default');"});
    EXPECT_TRUE(editor_.Calls().empty());
    EXPECT_NE(log.find("RunJSFunc 1 Color.change"), std::string::npos) << log;
    EXPECT_EQ(log.find("color-default"), std::string::npos) << "argument values are not logged";
}

TEST_F(PageScriptTest, ArgumentCountsAndForms) {
    RunJSFunc(1, std::string("SYNC.lockAll"));
    RunJSFunc(1, std::string("f"), std::string("a"), std::string("b"));
    RunJSFunc(1, std::wstring(L"g"), L"1", L"2", L"3", L"4");
    // An empty argument still takes its place as '' and does not shorten the argument list.
    RunJSFunc(1, std::string("h"), "", "x", "y");
    RunJSScript(1, std::string("window.x = 1;"));
    RunJSScript(1, std::wstring(L"window.y = '\u00E9';"));
    EXPECT_EQ(Scripts(main_),
              (std::vector<std::string>{"SYNC.lockAll();", "f('a','b');", "g('1','2','3','4');",
                                        "h('','x','y');", "window.x = 1;", "window.y = '\xC3\xA9';"}));
}

TEST_F(PageScriptTest, OtherViewNumbersReachTheEditorPage) {
    // Only 1 selects the main page; zero, larger and negative numbers all go to the editor.
    for (int view : {0, 2, -1}) RunJSFunc(view, std::string("Language2d.set"), std::string("en"));
    EXPECT_EQ(editor_.Calls().size(), 3u);
    EXPECT_TRUE(main_.Calls().empty());
}

TEST_F(PageScriptTest, MissingViewDoesNothingButStillLogs) {
    // With no main view the script is dropped. It must not end up in the editor instead.
    platform::SetMainPageView(nullptr);
    ::testing::internal::CaptureStderr();
    RunJSFunc(1, std::string("Popup.loading"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RunJSFunc 1 Popup.loading"), std::string::npos);
    EXPECT_TRUE(editor_.Calls().empty());
}

TEST_F(PageScriptTest, WorkerCallsRunOnTheMainThreadAndWait) {
    // Atomic, because the worker sets it while the main thread may be running.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        RunJSFunc(1, std::string("SYNC.modelInfo"), std::string("{}"));
        returned = true;
    });
    // Done once the main thread has run the script; the worker is released right after.
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([&] { return !main_.Calls().empty(); }, std::chrono::seconds(10)));
    // Joining has to come after the pumping. The worker waits until the main thread has run its
    // script, so joining first would leave both threads waiting for each other.
    worker.join();
    EXPECT_TRUE(returned);
    const auto calls = main_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].onMainThread);
    // Called on the main thread itself, which must not queue the script and wait, since nobody
    // would pump the queue.
    RunJSScript(1, std::string("direct"));
    EXPECT_TRUE(main_.Calls().back().onMainThread) << "the main thread runs it at once";
}

// --- Escaping -------------------------------------------------------------------------

struct LiteralCase {
    const char* name;
    std::string text;
    // The expected result including the enclosing single quotes.
    std::string literal;
};
// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << c.name;
}

class JsLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(JsLiteralTest, NarrowAndWideAgree) {
    EXPECT_EQ(JsStringLiteral(GetParam().text), GetParam().literal);
    std::wstring wide = StringToWString(GetParam().text);
    // Builds the wide text with an explicit length, so that the case with a NUL in the middle does
    // not depend on how StringToWString treats it.
    if (GetParam().text == std::string("a\0b", 3)) wide = std::wstring(L"a\0b", 3);
    EXPECT_EQ(JsStringLiteral(wide), GetParam().literal);
}

// In the BreakOut row the text tries to close the literal and run code; with its quote escaped it
// stays plain data. U+2028 and U+2029 are escaped because older JavaScript engines treat them as
// line ends inside a literal. Other characters beyond ASCII pass as UTF-8. Some inputs are split
// into two C++ literals because b is also a hex digit.
INSTANTIATE_TEST_SUITE_P(Table, JsLiteralTest,
                         ::testing::Values(LiteralCase{"Plain", "color-default", "'color-default'"},
                                           LiteralCase{"Quote", "it's", "'it\\'s'"},
                                           LiteralCase{"Backslash", "C:\\a\\", "'C:\\\\a\\\\'"},
                                           LiteralCase{"LineBreaks", "a\r\nb", "'a\\r\\nb'"},
                                           LiteralCase{"BreakOut", "');alert(1);//", "'\\');alert(1);//'"},
                                           LiteralCase{"LineSeparators",
                                                       "a\xE2\x80\xA8"
                                                       "b\xE2\x80\xA9",
                                                       "'a\\u2028b\\u2029'"},
                                           LiteralCase{"Controls", std::string("\x01\t\x1F\x7F", 4),
                                                       "'\\x01\\t\\x1F\\x7F'"},
                                           LiteralCase{"Nul", std::string("a\0b", 3), "'a\\x00b'"},
                                           LiteralCase{"Unicode", "\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                                       "'\xE4\xB8\xAD\xF0\x9F\x98\x80'"},
                                           LiteralCase{"Empty", "", "''"}));

TEST(JsLiteral, WideSurrogatesStayInsideTheLiteral) {
    // A lone surrogate has no valid UTF-8 form, so it is written as an escape. The next value lies
    // just above the last code point, 0x10FFFF, and becomes the replacement character.
    EXPECT_EQ(JsStringLiteral(std::wstring(1, static_cast<wchar_t>(0xD800))), "'\\uD800'");
    EXPECT_EQ(JsStringLiteral(std::wstring(1, static_cast<wchar_t>(0x110000))), "'\\uFFFD'");
}

// --- Request parameters ---------------------------------------------------------------

XRPC_INFO RequestWith(const char* paramsJson) {
    // A null pointer gives a record without parameters, whereas the text "null" gives a parsed
    // JSON null. The tests need both, as they are different states.
    auto info = std::make_shared<jsonRpcInfo>();
    info->setParams(paramsJson == nullptr ? nullptr : cJSON_Parse(paramsJson));
    XRPC_INFO request;
    request.setJsonRpcInfo(info);
    return request;
}

TEST(RequestParams, ReadsFirstElements) {
    const XRPC_INFO r =
        RequestWith(R"({"Name":["Desk \u00e9",["x"]],"Empty":[],"Null":[null,"x"],"Num":[5]})");
    EXPECT_EQ(GetRequestParam(r, "Name"), "Desk \xC3\xA9");
    EXPECT_EQ(GetRequestParamW(r, L"Name"), L"Desk \u00E9");
    EXPECT_EQ(GetRequestParam(r, "name"), "") << "names are exact";
    EXPECT_EQ(GetRequestParam(r, "Empty"), "");
    EXPECT_EQ(GetRequestParam(r, "Null"), "");
    EXPECT_EQ(GetRequestParam(r, "Missing"), "");
    EXPECT_EQ(GetRequestParam(r, "Num"), "5");
}

TEST(RequestParams, NoParametersGiveEmptyResults) {
    // No parameters, JSON null, an empty object and an array in the object's place must all give
    // the same empty results.
    for (const char* params : {static_cast<const char*>(nullptr), "null", "{}", "[]"}) {
        const XRPC_INFO r = RequestWith(params);
        EXPECT_EQ(GetRequestParam(r, "a"), "") << (params ? params : "none");
        EXPECT_EQ(GetRequestParamW(r, L"a"), L"");
        EXPECT_TRUE(GetRequestParamArray(r, "a").empty());
    }
    // A default-made request has no record set at all, one level above the cases in the loop.
    EXPECT_EQ(GetRequestParam(XRPC_INFO(), "a"), "") << "no record at all";
}

TEST(RequestParams, ArrayFlattensOneLevelAndStopsAtNull) {
    const XRPC_INFO r = RequestWith(R"({"ids":["a",["b","c"],null,"d"],"deep":[[["x"]],"y"]})");
    // The inner array gives b and c, then the null ends the reading, so d is not returned.
    EXPECT_EQ(GetRequestParamArray(r, "ids"), (std::vector<std::string>{"a", "b", "c"}));
    // The first element [["x"]] is opened one level, which leaves the array ["x"]. That is not a
    // text, so it counts as an empty string, and y follows.
    EXPECT_EQ(GetRequestParamArray(r, "deep"), (std::vector<std::string>{"", "y"}));
}

// --- Mouse block ----------------------------------------------------------------------

TEST(MouseBlock, SlotsAndEdges) {
    // Edges are inclusive, so a slot of zero size at 0,0 still covers that one point.
    for (int i = 0; i < kMouseBlockSlots; ++i) SetMouseBlockRegion(i, 0, 0, 0, 0);
    EXPECT_TRUE(IsInMouseBlockRegion(0, 0)) << "a zero slot covers the origin";
    // Moves the first 30 slots to a single point off the view, so the origin is free again.
    for (int i = 0; i < 30; ++i) SetMouseBlockRegion(i, -10, -10, 0, 0);
    EXPECT_FALSE(IsInMouseBlockRegion(0, 0));

    SetMouseBlockRegion(0, 10, 20, 100, 50);
    EXPECT_TRUE(IsInMouseBlockRegion(10, 20));
    // The far corner 10 + 100, 20 + 50 still belongs to the region; one point further right does
    // not.
    EXPECT_TRUE(IsInMouseBlockRegion(110, 70));
    EXPECT_FALSE(IsInMouseBlockRegion(111, 70));
    EXPECT_FALSE(IsInMouseBlockRegion(9, 20));

    // Slot 40 can be set but is not tested against the mouse, so its region has no effect.
    SetMouseBlockRegion(40, 500, 500, 10, 10);
    EXPECT_FALSE(IsInMouseBlockRegion(505, 505)) << "slots from 30 on never block";
    // Numbers such as 99 and -1 must not change a slot that is tested either.
    SetMouseBlockRegion(99, 500, 500, 10, 10);
    SetMouseBlockRegion(-1, 500, 500, 10, 10);
    EXPECT_FALSE(IsInMouseBlockRegion(505, 505));

    // x + width would be 4294967200, more than a 32-bit int holds. A wrapped sum would be negative
    // and the point would look free.
    SetMouseBlockRegion(1, 2147483600, 0, 2147483600, 10);
    EXPECT_TRUE(IsInMouseBlockRegion(2147483647, 5)) << "no overflow of x + width";
}

// The open part of a band of rows, seen from the view's right edge (a 1000-point view).
TEST(MouseBlock, OpenRightEdgeStopsAtThePanelsThatReachTheEdge) {
    struct Slot {
        int index, x, y, width, height;
    };
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        int32_t edge;  // of the rows 600..650
    };
    // A panel counts when it overlaps the rows, edges included, and reaches the current right
    // edge. With two panels the edge moves twice: slot 2 brings it from 1000 to 750, then slot 5,
    // which ends at 600 + 151 = 751, brings it to 600. The note ends at 500 and changes nothing. A
    // panel that starts at -50 gives 0, not a negative edge.
    const Case cases[] = {
        {"nothing covered", {}, 1000},
        {"a side panel", {{0, 750, 0, 250, 800}}, 750},
        {"a panel above the rows", {{0, 750, 0, 250, 500}}, 1000},
        {"a panel touching the rows' top", {{0, 750, 0, 250, 600}}, 750},
        {"a note in the middle", {{0, 300, 580, 200, 100}}, 1000},
        {"two panels side by side", {{2, 750, 0, 250, 800}, {5, 600, 550, 151, 200}}, 600},
        {"a panel wider than the view", {{0, -50, 0, 1100, 800}}, 0},
        {"a panel in an untested slot", {{40, 750, 0, 250, 800}}, 1000},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left; the slots keep their values between cases.
        for (int i = 0; i < kMouseBlockSlots; ++i) SetMouseBlockRegion(i, 0, 0, 0, 0);
        for (const Slot& slot : c.slots) SetMouseBlockRegion(slot.index, slot.x, slot.y, slot.width, slot.height);
        EXPECT_EQ(OpenRightEdge(600, 650, 1000), c.edge) << c.name;
    }
    // Leaves zeroed slots behind for tests that run later in the same process.
    for (int i = 0; i < kMouseBlockSlots; ++i) SetMouseBlockRegion(i, 0, 0, 0, 0);
}

}  // namespace
