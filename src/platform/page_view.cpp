/*
 * Holds two process-wide view pointers and a test view that stores scripts instead of running
 * them. The pointers are not owned, so a registered view must outlive its registration.
 */
#include "platform/page_view.h"

#include <atomic>

#include "platform/main_queue.h"

namespace platform {
namespace {

std::atomic<PageView*> MainPageView{nullptr};
std::atomic<PageView*> ImagePageView{nullptr};

}  // namespace

PageView* GetPageView(int viewNumber) {
    return viewNumber == 1 ? MainPageView.load() : ImagePageView.load();
}

void SetMainPageView(PageView* view) {
    MainPageView = view;
}

void SetImageEditorPageView(PageView* view) {
    ImagePageView = view;
}

void RecordingPageView::EvaluateScript(const std::string& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The thread is checked during the call, so the record shows where evaluation was requested.
    m_calls.push_back({script, MainQueue::IsMainThread()});
}

std::vector<RecordingPageView::Call> RecordingPageView::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, which stays unchanged while other threads go on recording.
    return m_calls;
}

void RecordingPageView::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

}  // namespace platform
