#include "shell/gtk/window_test_hook.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/notification_center.h"
#include "platform/page_view.h"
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

// Saves the X server's screen; the report's fields: the state, the window's origin and the
// 3D view's size.
std::string SaveScreen(const std::string& path, GtkGLViewHost* host, GtkWidget* toplevel, bool ready) {
    GdkWindow* root = gdk_get_default_root_window();
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    const bool saved = shot && gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return std::string(saved && ready ? "ok" : "failed") + " " + std::to_string(ox) + " " +
           std::to_string(oy) + " " + std::to_string(host->Width()) + " " + std::to_string(host->Height());
}

struct PictureShot {
    GtkGLViewHost* host;
    GtkWidget* toplevel;
    std::string name;
};

GtkGLViewHost* s_host = nullptr;
GtkWidget* s_toplevel = nullptr;
gboolean TakePictureShot(gpointer data);

// The editor opens once the main page asked for it and the editor page has loaded.
void OpenPictureOnceReady(bool asked, bool loaded) {
    static bool s_asked = false, s_loaded = false, s_opened = false;
    s_asked = s_asked || asked;
    s_loaded = s_loaded || loaded;
    if (!s_asked || !s_loaded || s_opened) return;
    s_opened = true;
    const char* picture = std::getenv("ZQSTUDIO_TEST_PICTURE");
    platform::NotificationCenter::defaultCenter().postNotificationName("addImage", {},
                                                                       {{"path", picture ? picture : ""}});
    // The picture area is drawn by the window itself; the editor page, another process,
    // is given a moment more.
    g_timeout_add(1500, TakePictureShot, new PictureShot{s_host, s_toplevel, "open"});
}

std::string PictureShotPath(const std::string& name) {
    const char* shot = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    return shot ? std::string(shot) + "." + name + ".png" : std::string();
}

gboolean TakePictureShot(gpointer data) {
    auto* state = static_cast<PictureShot*>(data);
    const std::string path = PictureShotPath(state->name);
    if (!path.empty())
        Report("picture-shot " + state->name + " " + SaveScreen(path, state->host, state->toplevel, true));
    if (state->name == "open") {
        // Leave the editor as its page does.
        if (platform::PageView* page = platform::GetPageView(2))
            page->EvaluateScript("window.Application.myclose(0);");
        g_timeout_add(400, TakePictureShot, new PictureShot{state->host, state->toplevel, "closed"});
    } else if (platform::PageView* page = platform::GetPageView(1)) {
        page->EvaluateScript("window.zqTestAfterClose && window.zqTestAfterClose();");
    }
    delete state;
    return G_SOURCE_REMOVE;
}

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
    Report("screenshot " + SaveScreen(state->path, state->host, state->toplevel, ready));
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
    if (title == "picture:open") {
        s_host = host;
        s_toplevel = static_cast<GtkWidget*>(toplevel);
        OpenPictureOnceReady(true, false);
        return;
    }
    const char* shot = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    if (title != "shot" || !shot || !host) return;
    g_timeout_add(100, TryScreenshot, new ShotState{host, static_cast<GtkWidget*>(toplevel), shot});
}

void OnImagePageTitle(const std::string& title, GtkGLViewHost*, void*) {
    Report("image-title " + title);
    if (title == "loaded") OpenPictureOnceReady(false, true);
}

}  // namespace window_test
