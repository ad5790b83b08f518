// Page queries through the dispatch registry to the reply scripts the page receives.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "common/browser_callback.h"
#include "common/callback_manager.h"
#include "common/page_request_params.h"
#include "common/rpc_request.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"

namespace {

using platform::MainQueue;
using platform::RecordingPageView;

// The tests feed JSON query texts to XCallbackManager::dispatch, which finds a handler of
// TestHandlers by method name, and compare the scripts that RecordingPageView collects with the
// expected text. This builder makes the flat string objects the handlers reply with; cJSON copies
// the names and values into a tree of its own. Replies sent on the bound main thread are recorded
// at once, while those from worker threads wait until MainQueue is pumped. Further tests call the
// parts directly: request parsing, the reading of the persistent flag, and the encoding of
// replies.
cJSON* Object(std::initializer_list<std::pair<const char*, const char*>> members) {
    cJSON* object = cJSON_CreateObject();
    for (const auto& [name, value] : members) cJSON_AddStringToObject(object, name, value);
    return object;
}

// The handler object of a test page.
class TestHandlers : public RpcHandlerObject {
public:
    // A handler's return value is separate from its reply: async_false replies with the result
    // false but returns true, while async_refuse sends nothing and returns false.
    TestHandlers() {
        DefineHandler("async_get_language", [](const BrowserCallbackRef& cb, const RpcRequestRef& request) {
            // A parameter that is missing, null or in an unexpected shape reads as an empty
            // string, so the reply still has a language member.
            const std::string lang = GetRequestParam(*request, "lang");
            RpcReplySuccess(cb, Object({{"language", lang.c_str()}}));
            return true;
        });
        DefineHandler("async_read_printer_status", [](const BrowserCallbackRef& cb, const RpcRequestRef&) {
            RpcReplySuccess(cb, Object({{"status", "idle"}}));
            return true;
        });
        // The capture is a plain pointer to this object, so the cancel method may run only while
        // the object lives. The counter shows the tests how often it ran.
        DefineCancel("cancel_async_read_printer_status", [this] { ++cancels; });
        DefineHandler("async_fail", [](const BrowserCallbackRef& cb, const RpcRequestRef&) {
            // The text holds an apostrophe and a two-byte UTF-8 character on purpose. The script
            // wraps the payload in single quotes, so the apostrophe has to arrive as %27.
            cJSON* message = Object({{"msg", "bad 'x' \xC3\xA9"}});
            cb->failure(-1506, message);
            // The tree passed to failure is still this handler's to free.
            cJSON_Delete(message);
            return true;
        });
        DefineHandler("async_done", [](const BrowserCallbackRef& cb, const RpcRequestRef&) {
            RpcReplyDone(cb);
            return true;
        });
        DefineHandler("async_false", [](const BrowserCallbackRef& cb, const RpcRequestRef&) {
            cb->successNoJson(false);
            return true;
        });
        DefineHandler("async_refuse", [](const BrowserCallbackRef&, const RpcRequestRef&) { return false; });
        DefineHandler("async_login", [](const BrowserCallbackRef& cb, const RpcRequestRef& request) {
            // The temporary string behind c_str() lives until the end of the whole statement, and
            // Object has copied it into the tree by then.
            RpcReplyFailure(
                cb, Object({{"tranID", GetRequestParam(*request, "tranID").c_str()}, {"Result", "NO"}}));
            return true;
        });
    }
    int cancels = 0;
};

class PageBridgeTest : public ::testing::Test {
protected:
    // The thread that runs the test becomes the main thread. Without this, the replies of the
    // tests could not be told apart as direct or queued.
    void SetUp() override { MainQueue::BindCurrentThread(); }

    // Two entries are special: async_not_defined is registered but has no handler in TestHandlers,
    // and async_read_printer_status alone is given a cancel method, which a persistent request
    // needs to be recorded.
    void RegisterAll() {
        for (const char* name : {"async_get_language", "async_fail", "async_done", "async_false",
                                 "async_refuse", "async_login", "async_not_defined"})
            manager_.add(name, handlers_, name);
        manager_.add("async_read_printer_status", handlers_, "async_read_printer_status",
                     "cancel_async_read_printer_status");
    }
    std::vector<std::string> Scripts() const {
        std::vector<std::string> scripts;
        for (const auto& call : view_.Calls()) scripts.push_back(call.script);
        return scripts;
    }

    XCallbackManager manager_;
    // The registry is given this shared pointer, while dispatch takes the same object by reference
    // to look up names that are not registered.
    std::shared_ptr<TestHandlers> handlers_ = std::make_shared<TestHandlers>();
    RecordingPageView view_;
};

// A query must give exactly one script. The returned text is the callback key when the request was
// recorded for cancelling, and empty otherwise.
struct QueryCase {
    const char* name;
    const char* query;
    const char* returned;
    const char* script;
};

// The payload is {"result":{"Result":"ERROR"}} with braces, quotes and the like percent-encoded,
// sent with code 0. All malformed or unresolvable requests in the table below end in this same
// script.
const char kError[] =
    "window.jsonrpcQuery.failure('K', 0,'%7B%22result%22:%7B%22Result%22:%22ERROR%22%7D%7D')";

// The request member is itself JSON inside a string, hence the doubled escaping. Of several values
// the first counts: lang ["2","3"] gives "2". A missing or non-text cb_key becomes an empty key
// and the method still runs. In KeyWithQuote the quote and the backslash of the key are escaped,
// since they would otherwise end the script's string early. PersistentWithoutCancel returns an
// empty text although the flag is 1, because async_done was registered without a cancel method.
const QueryCase kQueryCases[] = {
    {"Valid",
     R"({"request":"{\"method\":\"async_get_language\",\"params\":{\"lang\":[\"1\"]}}","persistent":false,"cb_key":"K"})",
     "", "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22language%22:%221%22%7D%7D')"},
    {"AllMembers",
     R"({"request":"{\"jsonrpc\":\"2.0\",\"protocol\":\"p\",\"method\":\"async_get_language\",\"params\":{\"lang\":[\"2\",\"3\"]},\"id\":7}","persistent":0,"cb_key":"K"})",
     "", "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22language%22:%222%22%7D%7D')"},
    {"MissingParams", R"({"request":"{\"method\":\"async_get_language\"}","cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22language%22:%22%22%7D%7D')"},
    {"NullParameter",
     R"({"request":"{\"method\":\"async_get_language\",\"params\":{\"lang\":[null]}}","cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22language%22:%22%22%7D%7D')"},
    {"ParamsAsArray",
     R"({"request":"{\"method\":\"async_get_language\",\"params\":[{\"lang\":\"1\"}]}","cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22language%22:%22%22%7D%7D')"},
    {"MissingMethod", R"({"request":"{\"params\":{}}","cb_key":"K"})", "", kError},
    {"MethodNotText", R"({"request":"{\"method\":17}","cb_key":"K"})", "", kError},
    {"MissingRequest", R"({"persistent":true,"cb_key":"K"})", "", kError},
    {"RequestNotText", R"({"request":{"method":"async_done"},"cb_key":"K"})", "", kError},
    {"RequestNotJson", R"({"request":"{method","cb_key":"K"})", "", kError},
    {"RequestIsScalar", R"({"request":"null","cb_key":"K"})", "", kError},
    {"UnknownMethod", R"({"request":"{\"method\":\"async_nope\"}","cb_key":"K"})", "", kError},
    {"RegisteredWithoutMethod", R"({"request":"{\"method\":\"async_not_defined\"}","cb_key":"K"})", "",
     kError},
    {"SelectorLookingName", R"({"request":"{\"method\":\"async_done:rpcInfo:\"}","cb_key":"K"})", "", kError},
    {"MissingKey", R"({"request":"{\"method\":\"async_done\"}"})", "",
     "window.jsonrpcQuery.success('', '%7B%22result%22:true%7D')"},
    {"KeyNotText", R"({"request":"{\"method\":\"async_done\"}","cb_key":5})", "",
     "window.jsonrpcQuery.success('', '%7B%22result%22:true%7D')"},
    {"KeyWithQuote", R"({"request":"{\"method\":\"async_done\"}","cb_key":"a');alert(1);//\\"})", "",
     "window.jsonrpcQuery.success('a\\');alert(1);//\\\\', '%7B%22result%22:true%7D')"},
    {"Done", R"({"request":"{\"method\":\"async_done\"}","cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:true%7D')"},
    {"False", R"({"request":"{\"method\":\"async_false\"}","cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:false%7D')"},
    {"FailureWithCode", R"({"request":"{\"method\":\"async_fail\"}","cb_key":"K"})", "",
     "window.jsonrpcQuery.failure('K', "
     "-1506,'%7B%22result%22:%7B%22msg%22:%22bad%20%27x%27%20%C3%A9%22%7D%7D')"},
    {"FailureFromTree",
     R"({"request":"{\"method\":\"async_login\",\"params\":{\"tranID\":[\"T-77\"]}}","cb_key":"K"})", "",
     "window.jsonrpcQuery.failure('K', "
     "0,'%7B%22result%22:%7B%22tranID%22:%22T-77%22,%22Result%22:%22NO%22%7D%7D')"},
    {"PersistentTrue",
     R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":true,"cb_key":"K"})", "K",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22status%22:%22idle%22%7D%7D')"},
    {"PersistentOne",
     R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":1,"cb_key":"K"})", "K",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22status%22:%22idle%22%7D%7D')"},
    {"PersistentText",
     R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":"1","cb_key":"K"})", "K",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22status%22:%22idle%22%7D%7D')"},
    {"OneShotStatus",
     R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":false,"cb_key":"K"})", "",
     "window.jsonrpcQuery.success('K', '%7B%22result%22:%7B%22status%22:%22idle%22%7D%7D')"},
    {"PersistentWithoutCancel", R"({"request":"{\"method\":\"async_done\"}","persistent":1,"cb_key":"K"})",
     "", "window.jsonrpcQuery.success('K', '%7B%22result%22:true%7D')"},
};

class PageQueryTest : public PageBridgeTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PageQueryTest, ReturnsKeyAndSendsScript) {
    RegisterAll();
    const QueryCase& c = GetParam();
    EXPECT_EQ(manager_.dispatch(&view_, *handlers_, std::string(c.query)), c.returned);
    EXPECT_EQ(Scripts(), std::vector<std::string>{c.script});
    // The map must agree with the returned key: one entry when a key came back, none when the text
    // is empty.
    EXPECT_EQ(manager_.cancelRequestMap().size(), std::string(c.returned).empty() ? 0u : 1u);
}

// The query asks for persistence, so this also shows that the handler's false return wins over the
// flag.
TEST_F(PageBridgeTest, RefusingHandlerSendsNothingAndRecordsNothing) {
    RegisterAll();
    EXPECT_EQ(manager_.dispatch(
                  &view_, *handlers_,
                  std::string(R"({"request":"{\"method\":\"async_refuse\"}","persistent":1,"cb_key":"K"})")),
              "");
    EXPECT_TRUE(Scripts().empty());
}

// The name member becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Queries, PageQueryTest, ::testing::ValuesIn(kQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageBridgeTest, CancelRunsTheRecordedCancelMethodEveryTime) {
    RegisterAll();
    const std::string persistent =
        R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":1,"cb_key":"S1"})";
    ASSERT_EQ(manager_.dispatch(&view_, *handlers_, persistent), "S1");
    // Sending the same key again replaces or keeps the one entry and does not add a second.
    ASSERT_EQ(manager_.dispatch(&view_, *handlers_, persistent), "S1");
    EXPECT_EQ(manager_.cancelRequestMap().size(), 1u);
    manager_.cancel("S1");
    // Cancelling leaves the entry in place, so a second cancel of S1 runs the method again and the
    // counter reaches 2.
    manager_.cancel("S1");
    EXPECT_EQ(handlers_->cancels, 2);
    // An unknown key is ignored without any call.
    manager_.cancel("never-recorded");
    EXPECT_EQ(handlers_->cancels, 2);

    // Without a persistent member the request is one-shot. S2 is answered but not recorded, so
    // cancelling it changes nothing.
    manager_.dispatch(
        &view_, *handlers_,
        std::string(R"({"request":"{\"method\":\"async_read_printer_status\"}","cb_key":"S2"})"));
    manager_.cancel("S2");
    EXPECT_EQ(handlers_->cancels, 2);
}

TEST_F(PageBridgeTest, ReplacedRegistrationAndRemovedName) {
    RegisterAll();
    // Adding a known name again replaces the whole entry, including its cancel method. The
    // persistent query below therefore returns an empty text where it returned its key before.
    manager_.add("async_read_printer_status", handlers_, "async_read_printer_status");
    EXPECT_EQ(
        manager_.dispatch(
            &view_, *handlers_,
            std::string(
                R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":1,"cb_key":"K"})")),
        "");
    manager_.remove("async_done");
    // Out of the table, the name still reaches the method of the same name.
    manager_.dispatch(&view_, *handlers_,
                      std::string(R"({"request":"{\"method\":\"async_done\"}","cb_key":"K"})"));
    EXPECT_EQ(Scripts().back(), "window.jsonrpcQuery.success('K', '%7B%22result%22:true%7D')");
}

// Cancelling depends on the registration and not on the handler object: TestHandlers still defines
// the cancel method, but with the name removed nothing links the request to it.
TEST_F(PageBridgeTest, UnlistedMethodRunsByItsNameAndCannotBeCancelled) {
    RegisterAll();
    manager_.remove("async_read_printer_status");
    EXPECT_EQ(
        manager_.dispatch(
            &view_, *handlers_,
            std::string(
                R"({"request":"{\"method\":\"async_read_printer_status\"}","persistent":1,"cb_key":"U"})")),
        "");
    EXPECT_EQ(Scripts(), std::vector<std::string>{"window.jsonrpcQuery.success('U', "
                                                  "'%7B%22result%22:%7B%22status%22:%22idle%22%7D%7D')"});
    EXPECT_TRUE(manager_.cancelRequestMap().empty());
    manager_.cancel("U");
    EXPECT_EQ(handlers_->cancels, 0);
}

TEST_F(PageBridgeTest, NotJsonLogsOneLineAndAccountIdsStayOutOfTheLog) {
    RegisterAll();
    ::testing::internal::CaptureStderr();
    manager_.dispatch(&view_, *handlers_, std::string(R"({"request":"{method","cb_key":"K"})"));
    // The handler echoes tranID into its reply, so the value passes through both the request and
    // the script, and neither may leave it in the log.
    manager_.dispatch(
        &view_, *handlers_,
        std::string(
            R"({"request":"{\"method\":\"async_login\",\"params\":{\"tranID\":[\"T-SECRET-9\"]}}","cb_key":"K"})"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Counts the marker by searching on from one byte past the last hit. The broken request must
    // be reported once, and the valid login must add no further line.
    for (size_t at = log.find("json解析失败："); at != std::string::npos;
         at = log.find("json解析失败：", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(log.find("T-SECRET-9"), std::string::npos);
}

TEST(RequestRecordTest, ParsesMembersAsTheyCame) {
    XRPC_INFO request;
    request.parseRequest(
        std::string(R"({"method":"async_get_language","params":{"language":["1"]},"id":42})"));
    const auto& info = request.getJsonRpcInfo();
    EXPECT_EQ(info->method(), "async_get_language");
    EXPECT_EQ(info->jsonrpc(), "");
    EXPECT_EQ(info->protocol(), "");
    EXPECT_EQ(GetRequestParam(request, "language"), "1");
    ASSERT_TRUE(cJSON_IsNumber(info->Id()));
    EXPECT_EQ(info->Id()->valueint, 42);
    // Despite its name, GetString hands back the JSON node as it came, here the array, while
    // GetRequestParam above gives the text of its first element.
    EXPECT_TRUE(cJSON_IsArray(request.GetString("language")));

    // The same record is parsed again to show that nothing of the earlier request stays behind:
    // params goes back to null, and after the nullopt below the method is empty as well.
    request.parseRequest(std::string(R"({"method":"m"})"));
    EXPECT_EQ(request.getJsonRpcInfo()->params(), nullptr);
    EXPECT_EQ(GetRequestParam(request, "language"), "");
    request.parseRequest(std::nullopt);
    EXPECT_EQ(request.getJsonRpcInfo()->method(), "");
}

TEST(RequestRecordTest, PersistentFlagReadings) {
    // Numbers lose their fraction, so 2.9 reads as 2. Text is read up to its first non-digit, so
    // "12ab" gives 12 and "x" gives 0. Null and arrays count as 0.
    const std::pair<const char*, int> cases[] = {{"true", 1}, {"false", 0}, {"1", 1},         {"0", 0},
                                                 {"2.9", 2},  {"\"1\"", 1}, {"\"12ab\"", 12}, {"\"x\"", 0},
                                                 {"null", 0}, {"[1]", 0}};
    for (const auto& [json, expected] : cases) {
        // The tree is freed at the end of each round. setPersis gets only a raw pointer, so the
        // flag is read while the tree still exists.
        JsonTree value(cJSON_Parse(json), &cJSON_Delete);
        XRPC_INFO request;
        request.setPersis(value.get());
        EXPECT_EQ(request.persistent(), expected) << json;
    }
    XRPC_INFO request;
    // A null pointer stands for a query without the member and reads as not persistent.
    request.setPersis(nullptr);
    EXPECT_EQ(request.persistent(), 0);
}

TEST(ReplyMessageTest, NonFiniteNumberSendsEmptyArrayAndLogs) {
    JsonTree value(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddNumberToObject(value.get(), "x", std::nan(""));
    ::testing::internal::CaptureStderr();
    // JSON has no form for NaN. The serializer gives up the whole message for an empty array and
    // logs the error, where cJSON alone would print null for the number.
    EXPECT_EQ(BrowserCallback::_serializeMessage(value.get()), "[]");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("bv_jsonStringWithPrettyPrint: error: "),
              std::string::npos);
    // A null value is no error: it becomes a null result in the usual wrapper.
    EXPECT_EQ(BrowserCallback::_serializeMessage(nullptr), "{\"result\":null}");
}

// Reply texts whose bytes are no UTF-8 reach the page as U+FFFD ("%EF%BF%BD"), each maximal
// bad part once, so the page's decoder never fails on them; valid text goes as it is.
struct ReplyBytesCase {
    const char* name;
    std::string message;
    std::string encoded;
};
// GoogleTest finds this overload by the type's namespace and prints the case name on a failure, in
// place of the raw bytes, which are often not valid text.
void PrintTo(const ReplyBytesCase& c, std::ostream* os) {
    *os << c.name;
}
class ReplyBytesTest : public ::testing::TestWithParam<ReplyBytesCase> {};

// Success and failure scripts are both checked, since each must repair and encode the message in
// the same way.
TEST_P(ReplyBytesTest, ReachThePageAsValidUtf8) {
    EXPECT_EQ(BrowserCallback::SuccessScript("K", GetParam().message),
              "window.jsonrpcQuery.success('K', '" + GetParam().encoded + "')");
    EXPECT_EQ(BrowserCallback::FailureScript("K", 0, GetParam().message),
              "window.jsonrpcQuery.failure('K', 0,'" + GetParam().encoded + "')");
}

// A bad part is the longest start of a valid character, so the cut E2 82 gives one replacement. C0
// can start no character, ED may not be followed by A0, nor F4 by 90, so there each byte is
// replaced by itself: two, three and four times. Some literals are split because a hex escape
// would otherwise swallow the b that follows it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReplyBytesTest,
    ::testing::Values(ReplyBytesCase{"Valid",
                                     "\"M\xC3\xB6"
                                     "bel \xE2\x82\xAC \xF0\x9F\x99\x82\"",
                                     "%22M%C3%B6bel%20%E2%82%AC%20%F0%9F%99%82%22"},
                      ReplyBytesCase{"Latin1Byte", "\"caf\xE9\"", "%22caf%EF%BF%BD%22"},
                      ReplyBytesCase{"CutCharacter", "\"a\xE2\x82\"", "%22a%EF%BF%BD%22"},
                      ReplyBytesCase{"StrayContinuation",
                                     "\x80"
                                     "b",
                                     "%EF%BF%BDb"},
                      ReplyBytesCase{"Overlong", "\xC0\xAF", "%EF%BF%BD%EF%BF%BD"},
                      ReplyBytesCase{"Surrogate", "\xED\xA0\x80", "%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                      ReplyBytesCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80",
                                     "%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                      ReplyBytesCase{"CutAtTheEnd", "x\xF0\x9F\x99", "x%EF%BF%BD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageBridgeTest, WorkerReplyRunsLaterOnTheMainThread) {
    auto callback = std::make_shared<BrowserCallback>();
    callback->initValue("K", &view_);
    RpcReplyDone(callback);
    // A reply from the main thread needs no Pump and is recorded by the time the call returns.
    ASSERT_EQ(view_.Calls().size(), 1u);
    EXPECT_TRUE(view_.Calls()[0].onMainThread);
    view_.Clear();

    // The extra reference is taken here, while the capture is made and before the thread starts.
    // The worker then adopts it, replies, and gives it back itself.
    std::thread worker([arg = RetainRpcCallback(callback)] {
        BrowserCallbackRef own = AdoptRpcCallback(arg);
        RpcReplyDone(own);
        RpcReplyError(own);
        ReleaseRpcCallback(own);
    });
    worker.join();
    // The worker has finished, yet nothing has reached the view: its replies are only queued until
    // Pump runs them on this thread, in the order they were sent.
    EXPECT_TRUE(view_.Calls().empty());
    MainQueue::Pump();
    ASSERT_EQ(view_.Calls().size(), 2u);
    EXPECT_TRUE(view_.Calls()[0].onMainThread);
    EXPECT_EQ(view_.Calls()[0].script, "window.jsonrpcQuery.success('K', '%7B%22result%22:true%7D')");
    EXPECT_EQ(view_.Calls()[1].script, kError);
}

// Eight persistent requests, each answered many times from its own worker thread.
class WorkerHandlers : public RpcHandlerObject {
public:
    static constexpr int kReplies = 50;
    WorkerHandlers() {
        // The handler returns true at once and the replies follow later from the new thread, which
        // holds its own reference to the callback.
        DefineHandler("async_stream", [this](const BrowserCallbackRef& cb, const RpcRequestRef&) {
            workers.emplace_back([arg = RetainRpcCallback(cb)] {
                BrowserCallbackRef own = AdoptRpcCallback(arg);
                for (int i = 0; i < kReplies; ++i) {
                    // The tree is freed at the end of each round, long before the main thread may
                    // run the reply, so success must not keep the pointer.
                    JsonTree value(cJSON_CreateNumber(i), &cJSON_Delete);
                    own->success(value.get());
                }
                ReleaseRpcCallback(own);
            });
            return true;
        });
    }
    // Only the dispatching thread adds to this list. Each thread must be joined before the list is
    // destroyed, as destroying a joinable std::thread ends the program.
    std::vector<std::thread> workers;
};

TEST_F(PageBridgeTest, EightWorkerThreadsRepliesArriveOnTheMainThreadInOrder) {
    auto workers = std::make_shared<WorkerHandlers>();
    manager_.add("async_stream", workers, "async_stream");
    constexpr int kRequests = 8;
    for (int r = 0; r < kRequests; ++r) {
        // The number completes the key, so the requests carry W0 to W7 and their replies can be
        // told apart later.
        const std::string query = R"({"request":"{\"method\":\"async_stream\"}","persistent":1,"cb_key":"W)" +
                                  std::to_string(r) + "\"}";
        manager_.dispatch(&view_, *workers, query);
    }
    const size_t total = kRequests * WorkerHandlers::kReplies;
    // Pumping has to go on while the workers run, until all 8 * 50 = 400 replies are in. The time
    // limit keeps a lost reply from hanging the test.
    EXPECT_TRUE(
        MainQueue::PumpUntil([&] { return view_.Calls().size() == total; }, std::chrono::seconds(60)));
    for (auto& worker : workers->workers) worker.join();
    // After the join no worker can send any more, so this last Pump would bring out a surplus
    // reply, which the exact count below would then catch.
    MainQueue::Pump();

    // Holds the value expected next for each key. A new key starts at 0, as operator[] creates the
    // entry with that value.
    std::map<std::string, int> next;
    const auto calls = view_.Calls();
    ASSERT_EQ(calls.size(), total);
    for (const auto& call : calls) {
        EXPECT_TRUE(call.onMainThread);
        // window.jsonrpcQuery.success('Wn', '%7B%22result%22:<i>%7D')
        const size_t keyEnd = call.script.find('\'', 29);
        const std::string key = call.script.substr(29, keyEnd - 29);
        const std::string prefix = "%7B%22result%22:";
        const size_t valueAt = call.script.find(prefix) + prefix.size();
        // stoi stops at the percent sign of the closing %7D, so "17%7D')" gives 17.
        const int value = std::stoi(call.script.substr(valueAt));
        // Order is required within one key only: each must count 0, 1, 2 and so on, while the
        // replies of different workers may mix freely.
        EXPECT_EQ(value, next[key]++) << key;
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(kRequests));
}

}  // namespace
