/*
 * Sends requests through the dispatcher the way the page does and turns the scripts that come back
 * into short texts a test can compare. Send wraps a method and its parameters into a query, the
 * workers run until WaitForWorkers sees none left, and the recorded view then holds the reply and
 * event scripts. Answers joins these steps and clears the view first, so it returns the replies to
 * its own request. SetUpPage must run before any request, and TearDownPage waits for the workers
 * before it takes the page's services away.
 */
#include "page_test_env.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/config_store.h"
#include "handlers/page_worker.h"
#include "platform/main_queue.h"
#include "support/translation_tables.h"

namespace zq::test {

namespace {

// The 'K' in both heads is the cb_key that Send puts into each query, so the two must change
// together. sizeof counts the terminating zero, hence the - 1 where a head is cut off.
constexpr const char kSuccessHead[] = "window.jsonrpcQuery.success('K', '";
constexpr const char kFailureHead[] = "window.jsonrpcQuery.failure('K', ";

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// cJSON adds the quotes and escapes. The printed text and the value are separate allocations, so
// both are released after the copy is made.
std::string JsonString(const std::string& text) {
    cJSON* value = cJSON_CreateString(text.c_str());
    char* printed = cJSON_PrintUnformatted(value);
    std::string out = printed;
    cJSON_free(printed);
    cJSON_Delete(value);
    return out;
}

// "success:<json>" or "failure <code>:<json>" of one reply script.
std::string DecodeReply(const std::string& script) {
    std::string encoded;
    std::string kind;
    if (StartsWith(script, kSuccessHead)) {
        encoded = script.substr(sizeof(kSuccessHead) - 1);
        kind = "success:";
    } else if (StartsWith(script, kFailureHead)) {
        // A failure carries its code ahead of the quoted message: from a rest of -401,'%7B%7D')
        // the code is -401 and the decoded result reads "failure -401:{}".
        const std::string rest = script.substr(sizeof(kFailureHead) - 1);
        const size_t comma = rest.find(",'");
        if (comma == std::string::npos) return "bad script: " + script;
        kind = "failure " + rest.substr(0, comma) + ":";
        encoded = rest.substr(comma + 2);
    } else {
        return "bad script: " + script;
    }
    if (encoded.size() < 2 || encoded.compare(encoded.size() - 2, 2, "')") != 0)
        return "bad script: " + script;
    encoded.resize(encoded.size() - 2);
    // The message stays inside its literal: no quote, backslash or line break in it.
    if (encoded.find_first_of("'\\\r\n") != std::string::npos) return "unescaped: " + script;
    return kind + PercentDecode(encoded);
}

}  // namespace

std::string DecodeReplyScript(const std::string& script) {
    return DecodeReply(script);
}

// A '%' with fewer than two characters after it is copied as it stands. Two characters that do not
// start with a hex digit make std::stoi throw.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void PageHandlerTest::SetUp() {
    CloudTest::SetUp();
    SetUpPage();
}

void PageHandlerTest::TearDown() {
    TearDownPage();
    CloudTest::TearDown();
}

// The handler gets its view before InitFunction registers it in m_manager. The pauses are set to
// zero so that requests don't wait in tests.
void PageEnvironment::SetUpPage() {
    platform::MainQueue::BindCurrentThread();
    m_handler = std::make_shared<BrowserCallbackAsycn>();
    m_handler->webView = &m_view;
    m_handler->InitFunction(m_manager);
    platform::SetMainPageView(&m_view);
    platform::SetImageEditorPageView(&m_editorView);
    GetPageHandlerPauses() = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    m_dialogs = ScriptedDialogs::Install();
    m_panels = std::make_unique<platform::ScriptedPanels>();
}

void PageEnvironment::TearDownPage() {
    // Comes first because a running worker may still use the dialogs, panels and views that are
    // removed below.
    WaitForWorkers();
    // Requests may load a language (the language choice, the printing refusals' reasons).
    EmptyTranslationTables();
    m_panels.reset();
    SetDialogService(nullptr);
    m_dialogs.reset();
    platform::SetMainPageView(nullptr);
    platform::SetImageEditorPageView(nullptr);
}

std::string PageEnvironment::Params(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string json = "{";
    for (const auto& [name, value] : values) {
        // The size is above 1 once a member follows the brace, so the first gets no comma. {{"a",
        // "1"}, {"b", "2"}} gives {"a":["1"],"b":["2"]}.
        if (json.size() > 1) json += ",";
        json += JsonString(name) + ":[" + JsonString(value) + "]";
    }
    return json + "}";
}

std::string PageEnvironment::Send(const std::string& method, const std::string& params, int persistent) {
    std::string request = "{\"jsonrpc\":\"2.0\",\"method\":" + JsonString(method);
    if (!params.empty()) request += ",\"params\":" + params;
    request += ",\"id\":1}";
    // The request travels as a JSON string inside the query, so its text is escaped a second time
    // here.
    const std::string query = "{\"request\":" + JsonString(request) +
                              ",\"persistent\":" + std::to_string(persistent) + ",\"cb_key\":\"K\"}";
    return m_manager.dispatch(&m_view, *m_handler, query);
}

void PageEnvironment::WaitForWorkers() {
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([] { return RunningPageWorkers() == 0; }, std::chrono::seconds(60)));
    // One more pump runs what is still queued after the last worker has ended.
    platform::MainQueue::Pump();
}

// Also checks that each recorded script, event or reply, ran on the main thread.
std::vector<std::string> PageEnvironment::ReplyScripts() const {
    std::vector<std::string> scripts;
    for (const auto& call : m_view.Calls()) {
        EXPECT_TRUE(call.onMainThread) << call.script;
        if (StartsWith(call.script, "window.jsonrpcQuery.")) scripts.push_back(call.script);
    }
    return scripts;
}

std::vector<std::string> PageEnvironment::DecodedReplies() const {
    std::vector<std::string> answers;
    for (const std::string& script : ReplyScripts()) answers.push_back(DecodeReply(script));
    return answers;
}

std::vector<std::string> PageEnvironment::Answers(const std::string& method, const std::string& params) {
    m_view.Clear();
    Send(method, params);
    WaitForWorkers();
    std::vector<std::string> answers;
    for (const std::string& script : ReplyScripts()) answers.push_back(DecodeReply(script));
    return answers;
}

std::string PageEnvironment::Answer(const std::string& method, const std::string& params) {
    const std::vector<std::string> answers = Answers(method, params);
    // No reply gives "none". With several, the expectation fails and the first is returned.
    if (answers.empty()) return "none";
    EXPECT_EQ(answers.size(), 1u) << method;
    return answers.front();
}

std::vector<std::string> PageEnvironment::Events() const {
    std::vector<std::string> events;
    for (const auto& call : m_view.Calls())
        if (!StartsWith(call.script, "window.jsonrpcQuery.")) events.push_back(call.script);
    return events;
}

std::string PageEnvironment::Global(const std::string& key) {
    std::string value;
    if (ReadConfigValue("Global", key, value) != 0) return "<missing>";
    return value;
}

}  // namespace zq::test
