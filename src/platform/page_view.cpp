#include "platform/page_view.h"

#include <atomic>

#include "platform/main_queue.h"

namespace platform {
namespace {

std::atomic<PageView*> g_mainPage{nullptr};
std::atomic<PageView*> g_imageEditorPage{nullptr};

}  // namespace

PageView* GetPageView(int viewNumber) {
    return viewNumber == 1 ? g_mainPage.load() : g_imageEditorPage.load();
}

void SetMainPageView(PageView* view) {
    g_mainPage = view;
}

void SetImageEditorPageView(PageView* view) {
    g_imageEditorPage = view;
}

void RecordingPageView::EvaluateScript(const std::string& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back({script, MainQueue::IsMainThread()});
}

std::vector<RecordingPageView::Call> RecordingPageView::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void RecordingPageView::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

}  // namespace platform
