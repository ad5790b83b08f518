#include "shell/gtk/editor_window_views.h"

#include "platform/cursor.h"
#include "platform/main_queue.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/image_editor_area.h"

EditorWindowViews& EditorWindowViews::shareInstance() {
    // Never destroyed: the conversion holds it by reference until the process ends.
    static EditorWindowViews* views = new EditorWindowViews();
    return *views;
}

void EditorWindowViews::Attach(ViewController* controller) {
    m_controller = controller;
    SetEditorViews(controller ? this : nullptr);
    ReliefConversion::shareInstance().SetWindow(*this);
}

CGDrawView* EditorWindowViews::drawView() {
    return m_controller ? m_controller->drawView() : nullptr;
}

void EditorWindowViews::setDrawView(CGDrawView* view) {
    if (!view && m_controller) m_controller->removeDrawView();
}

void EditorWindowViews::showPicture(const cv::Mat& picture) {
    if (m_controller && m_controller->myimageView()) m_controller->myimageView()->setPicture(picture);
}

void EditorWindowViews::resetBackgroundCursor() {
    platform::SetContentViewCursor(platform::CursorKind::kArrow);
}

// The conversion calls these from its worker too; the views are the main thread's.
void EditorWindowViews::ShowEditedPicture(const cv::Mat& picture) {
    platform::MainQueue::Post([this, picture = picture.clone()] { showPicture(picture); });
}

void EditorWindowViews::RemoveCanvas() {
    platform::MainQueue::Post([this] { setDrawView(nullptr); });
}
