#pragma once
// A recorded page for the handler tests: the main page's handler object registered in its own
// dispatcher, a view that keeps every script, scripted dialogs and panels, and the cloud
// tests' loopback peers. Requests go through the real dispatcher as the page sends them.

#include <memory>
#include <string>
#include <vector>

#include "cloud_test_env.h"
#include "common/alert.h"
#include "common/callback_manager.h"
#include "handlers/browser_callback_asycn.h"
#include "platform/file_panel.h"
#include "platform/page_view.h"

namespace zq::test {

// The page side of the handler tests, for fixtures of any kind: SetUpPage after the
// fixture's own set-up, TearDownPage before its tear-down.
class PageEnvironment {
public:
    void SetUpPage();
    void TearDownPage();

    // Sends one request with the callback key "K"; `params` is the JSON object of the
    // request's "params" member (empty: none). Returns what the dispatcher returns.
    std::string Send(const std::string& method, const std::string& params = "", int persistent = 0);
    // Sends, waits for the request's workers and returns its answers as "success:<json>" or
    // "failure <code>:<json>", the JSON percent-decoded; checks every script's frame.
    std::vector<std::string> Answers(const std::string& method, const std::string& params = "");
    // The one answer, or "none".
    std::string Answer(const std::string& method, const std::string& params = "");
    // Every script that is no reply: the page events, in order.
    std::vector<std::string> Events() const;
    // Runs the main queue until every page worker has ended.
    void WaitForWorkers();
    // The reply scripts so far, raw.
    std::vector<std::string> ReplyScripts() const;
    // The reply scripts so far, decoded as Answers gives them.
    std::vector<std::string> DecodedReplies() const;

    static std::string Ok(const std::string& resultJson) { return "success:{\"result\":" + resultJson + "}"; }
    static std::string Done() { return "success:{\"result\":true}"; }
    static std::string Error() { return "failure 0:{\"result\":{\"Result\":\"ERROR\"}}"; }
    // {"result":...} of one parameter value per name, as the page sends them.
    static std::string Params(const std::vector<std::pair<std::string, std::string>>& values);

    std::string Global(const std::string& key);

    XCallbackManager m_manager;
    std::shared_ptr<BrowserCallbackAsycn> m_handler;
    platform::RecordingPageView m_view;
    platform::RecordingPageView m_editorView;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<platform::ScriptedPanels> m_panels;
};

class PageHandlerTest : public CloudTest, public PageEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One reply script as Answers gives it ("success:<json>", "failure <code>:<json>"), or "bad script: ...".
std::string DecodeReplyScript(const std::string& script);
// Percent-decoding of a reply script's message (independent of the encoder).
std::string PercentDecode(const std::string& text);

}  // namespace zq::test
