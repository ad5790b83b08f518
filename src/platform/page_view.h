#pragma once
// The two page web views: the main page (view number 1) and the image-editor page (every
// other number). Scripts are evaluated on the main thread only; the result is not looked at.
// The window's views register themselves when they load; until then a view is absent.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PageView {
public:
    virtual ~PageView() = default;
    // Main thread. The script is UTF-8 text.
    virtual void EvaluateScript(const std::string& script) = 0;
};

// View number 1 is the main page's view, any other the image-editor page's. Null before the
// view is set. Main thread.
PageView* GetPageView(int viewNumber);
void SetMainPageView(PageView* view);
void SetImageEditorPageView(PageView* view);

// A view for tests: keeps every script with the thread it was evaluated on.
class RecordingPageView : public PageView {
public:
    struct Call {
        std::string script;
        bool onMainThread;
    };
    void EvaluateScript(const std::string& script) override;
    std::vector<Call> Calls() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace platform
