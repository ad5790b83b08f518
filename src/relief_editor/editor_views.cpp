/*
 * Holds one process-wide pointer to the registered views, not owned here; registering again
 * replaces it and null unregisters.
 */
#include "relief_editor/editor_views.h"

#include <atomic>

namespace {

std::atomic<EditorViews*> g_views{nullptr};

}  // namespace

EditorViews* CurrentEditorViews() {
    return g_views.load();
}

void SetEditorViews(EditorViews* views) {
    g_views.store(views);
}

CGDrawView* CurrentDrawView() {
    EditorViews* views = g_views.load();
    return views == nullptr ? nullptr : views->drawView();
}
