#include "shell/gtk/window_test_hook.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/workspace.h"
#include "shell/gtk/gl_view_widget.h"
#include "view/gl_sence.h"

namespace window_test {
namespace {

const char* ReportPath() {
    return std::getenv("ZQSTUDIO_TEST_REPORT");
}

struct ShotState {
    GtkGLViewHost* host;
    GtkWidget* toplevel;
    std::string path;
    std::uint64_t framesAtModel = 0;
    int ticks = 0;
};

gboolean TryScreenshot(gpointer data) {
    auto* state = static_cast<ShotState*>(data);
    ++state->ticks;
    const bool modelDrawn = !GLSence::instance()->DrawListSnapshot().empty();
    if (modelDrawn && state->framesAtModel == 0) {
        state->framesAtModel = state->host->PresentedFrames() + 1;
        GLSence::instance()->RequestRedraw();
    }
    // A frame drawn after the model arrived, then a moment for the X server to show it.
    const bool ready = modelDrawn && state->host->PresentedFrames() >= state->framesAtModel;
    if (!ready && state->ticks < 150) return G_SOURCE_CONTINUE;
    GdkWindow* root = gdk_get_default_root_window();
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(state->toplevel), &ox, &oy);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    const bool saved = shot && gdk_pixbuf_save(shot, state->path.c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    Report("screenshot " + std::string(saved && ready ? "ok" : "failed") + " " + std::to_string(ox) + " " +
           std::to_string(oy) + " " + std::to_string(state->host->Width()) + " " +
           std::to_string(state->host->Height()));
    delete state;
    return G_SOURCE_REMOVE;
}

}  // namespace

bool Active() {
    return ReportPath() != nullptr;
}

void Install() {
    if (!Active()) return;
    Report("pid " + std::to_string(getpid()));
    platform::SetDefaultHandlerOpener([](const std::string& url) {
        Report("external " + url);
        return true;
    });
}

void Report(const std::string& line) {
    static std::mutex mutex;
    const char* path = ReportPath();
    if (!path) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

void OnMainPageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel) {
    Report("title " + title);
    const char* shot = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    if (title != "shot" || !shot || !host) return;
    g_timeout_add(100, TryScreenshot, new ShotState{host, static_cast<GtkWidget*>(toplevel), shot});
}

}  // namespace window_test
