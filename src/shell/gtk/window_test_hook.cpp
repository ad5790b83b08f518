#include "shell/gtk/window_test_hook.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/alert.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "model/data_model.h"
#include "net/transfer_settings.h"
#include "platform/file_panel.h"
#include "platform/notification_center.h"
#include "platform/page_view.h"
#include "platform/workspace.h"
#include "printer/developer_printers.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/nozzle_probes.h"
#include "scene/model_controller.h"
#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/window_test_canvas.h"
#include "shell/gtk/window_test_face_click.h"
#include "shell/gtk/window_test_input.h"
#include "shell/gtk/window_test_print_probe.h"
#include "shell/gtk/window_test_probes.h"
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
    // "shot:<tag>": the picture is also kept as "<path>.<tag>.png", so that a road's later
    // shots leave it alone.
    std::string tag;
    std::uint64_t framesAtModel = 0;
    int ticks = 0;
    // "shot:empty": the first frame drawn, with or without a model.
    bool anyFrame = false;
    bool ready = false;
    gulong afterPaint = 0;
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

GtkGLViewHost* s_host = nullptr;
GtkWidget* s_toplevel = nullptr;
void TakePictureShot(const std::string& name);

// The editor opens once the main page asked for it and the editor page has loaded.
void OpenPictureOnceReady(bool asked, bool loaded) {
    static bool s_asked = false, s_loaded = false, s_opened = false;
    s_asked = s_asked || asked;
    s_loaded = s_loaded || loaded;
    if (!s_asked || !s_loaded || s_opened) return;
    s_opened = true;
    // The picture area goes with the editor: its shot is taken once the window has painted
    // without it.
    platform::NotificationCenter::defaultCenter().addObserver(
        &s_opened, "CloseImages", [](const std::string&, const platform::NotificationInfo&) {
            platform::NotificationCenter::defaultCenter().removeObserver(&s_opened, "CloseImages");
            WhenWindowPainted(s_toplevel, [] { TakePictureShot("closed"); });
        });
    const char* picture = std::getenv("ZQSTUDIO_TEST_PICTURE");
    platform::NotificationCenter::defaultCenter().postNotificationName("addImage", {},
                                                                       {{"path", picture ? picture : ""}});
}

// The editor page, another process, said it painted after the editor started: the window
// shows the picture area (drawn by the window itself) and that page once it paints again.
void OnPicturePagePainted() {
    static bool s_shot = false;
    if (s_toplevel == nullptr || s_shot) return;
    s_shot = true;
    WhenWindowPainted(s_toplevel, [] { TakePictureShot("open"); });
}

std::string PictureShotPath(const std::string& name) {
    const char* shot = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    return shot ? std::string(shot) + "." + name + ".png" : std::string();
}

void TakePictureShot(const std::string& name) {
    const std::string path = PictureShotPath(name);
    if (!path.empty()) Report("picture-shot " + name + " " + SaveScreen(path, s_host, s_toplevel, true));
    if (name == "open") {
        // Leave the editor as its page does.
        if (platform::PageView* page = platform::GetPageView(2))
            page->EvaluateScript("window.Application.myclose(0);");
    } else if (platform::PageView* page = platform::GetPageView(1)) {
        page->EvaluateScript("window.zqTestAfterClose && window.zqTestAfterClose();");
    }
}

// Takes the screenshot and tells the main page it was taken, so a driver goes on only then.
void SaveShot(ShotState* state) {
    gdk_display_sync(gdk_display_get_default());
    std::string line = "screenshot " + SaveScreen(state->path, state->host, state->toplevel, state->ready);
    if (!state->tag.empty()) {
        std::error_code error;
        std::filesystem::copy_file(state->path, state->path + "." + state->tag + ".png",
                                   std::filesystem::copy_options::overwrite_existing, error);
        line += " " + state->tag;
    }
    Report(line);
    if (platform::PageView* page = platform::GetPageView(1))
        page->EvaluateScript("window.zqTestShotTaken && window.zqTestShotTaken();");
    delete state;
}

gboolean SaveShotWhenIdle(gpointer data) {
    SaveShot(static_cast<ShotState*>(data));
    return G_SOURCE_REMOVE;
}

void ShotAfterPaint(GdkFrameClock* clock, gpointer data) {
    auto* state = static_cast<ShotState*>(data);
    g_signal_handler_disconnect(clock, state->afterPaint);
    g_idle_add(SaveShotWhenIdle, state);
}

gboolean TryScreenshot(gpointer data) {
    auto* state = static_cast<ShotState*>(data);
    ++state->ticks;
    const bool modelDrawn = state->anyFrame || !GLSence::instance()->DrawListSnapshot().empty();
    if (modelDrawn && state->framesAtModel == 0) {
        state->framesAtModel = state->host->PresentedFrames() + 1;
        GLSence::instance()->RequestRedraw();
    }
    // A frame drawn after the model arrived, however long that takes; only a model that never
    // arrives gives up.
    const bool ready = modelDrawn && state->host->PresentedFrames() >= state->framesAtModel;
    if (!ready && (modelDrawn || state->ticks < 150)) return G_SOURCE_CONTINUE;
    state->ready = ready;
    // The window paints once more first: what the page views had drawn when the title came
    // (the page waits for its frames before it asks) is then on the X server.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(state->toplevel);
    if (clock == nullptr) {
        SaveShot(state);
        return G_SOURCE_REMOVE;
    }
    state->afterPaint = g_signal_connect(clock, "after-paint", G_CALLBACK(ShotAfterPaint), state);
    gtk_widget_queue_draw(state->toplevel);
    return G_SOURCE_REMOVE;
}

// Alerts answered at once with their last button (what Escape presses) and reported with
// their texts and button titles.
class ReportingDialogs : public DialogService {
public:
    explicit ReportingDialogs(bool firstButton) : m_firstButton(firstButton) {}

    int RunModal(Alert& alert) override {
        std::string text = WStringToString(alert.messageText) + "|" + WStringToString(alert.informativeText);
        for (const auto& title : alert.buttons)
            if (title) text += "|" + WStringToString(*title);
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        Report("alert " + text);
        return Alert::ResultCode(m_firstButton ? 0 : alert.LastButtonPosition());
    }

private:
    bool m_firstButton;
};

// One answer a line for the open panels and for the save panels.
void InstallPanelAnswers(const char* openAnswers, const char* saveAnswers) {
    // Lives as long as the program: the panels ask it until the end.
    auto* panels = new platform::ScriptedPanels();
    std::istringstream opens(openAnswers ? openAnswers : "");
    for (std::string line; std::getline(opens, line);)
        if (!line.empty()) panels->openAnswers.push_back(std::vector<std::wstring>{StringToWString(line)});
    std::istringstream saves(saveAnswers ? saveAnswers : "");
    for (std::string line; std::getline(saves, line);)
        if (!line.empty()) panels->saveAnswers.push_back(StringToWString(line));
}

// The emulated printer moves on its own emulated time and answers busy until its programs
// have run, so the pauses the program makes for a real printer's motion wait for nothing
// here: they step an emulated clock (the probe's time limits count on it) and the waits for
// the printer go on as its answers come. The wait limits stay on the real clock.
void InstallSteppedPrinterPauses() {
    static std::atomic<long long> s_ms{0};
    MaintenanceClock clock;
    clock.sleep = [](std::chrono::milliseconds time) {
        s_ms += time.count();
        std::this_thread::yield();
    };
    clock.waitExit = [](std::chrono::milliseconds time) {
        s_ms += time.count();
        return WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 0) == 0;
    };
    SetMaintenanceClock(clock);
    SetProbeSecondsClock([] { return static_cast<double>(s_ms.load()) / 1000.0; });
    PrinterCtrlTimings timings = PrinterCtrl::Timings();
    // Short, not none: between two polls the status poll and the page's requests take the
    // printer's busy flag in turn.
    timings.idleFirstPause = std::chrono::milliseconds(0);
    timings.idlePoll = std::chrono::milliseconds(20);
    PrinterCtrl::SetTimings(timings);
}

void ReportScene(const std::string& tag) {
    std::vector<int> ids;
    ModelController::instance()->GetModelIdList(ids);
    int first = -1, last = -1;
    for (ViewData* entry : GLSence::instance()->DrawListSnapshot()) {
        DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr;
        if (part == nullptr) continue;
        std::lock_guard<std::mutex> lock(part->m_mutex);
        first = part->m_previewFirst;
        last = part->m_previewLast;
    }
    const CBoundBox3D box = ModelController::instance()->GetAllModelsBoundBox();
    char text[200];
    std::snprintf(text, sizeof text, " box %.2f %.2f %.2f %.2f %.2f %.2f", box.m_ptMin.x, box.m_ptMin.y,
                  box.m_ptMin.z, box.m_ptMax.x, box.m_ptMax.y, box.m_ptMax.z);
    Report("scene " + tag + " models " + std::to_string(ids.size()) + " preview-first " +
           std::to_string(first) + " preview-last " + std::to_string(last) + text);
}

// Only the roots change: peers and host names are still verified.
void InstallTestTrust(const char* caFile, const char* resolve) {
    TransferTestTrust trust;
    trust.caFile = caFile;
    std::stringstream entries(resolve ? resolve : "");
    for (std::string entry; std::getline(entries, entry, ',');)
        if (!entry.empty()) trust.resolve.push_back(entry);
    SetTransferTestTrust(trust);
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
    const char* openAnswers = std::getenv("ZQSTUDIO_TEST_OPEN_PANEL");
    const char* saveAnswers = std::getenv("ZQSTUDIO_TEST_SAVE_PANEL");
    if (openAnswers || saveAnswers) InstallPanelAnswers(openAnswers, saveAnswers);
    if (const char* dialogs = std::getenv("ZQSTUDIO_TEST_DIALOGS"))
        SetDialogService(std::make_shared<ReportingDialogs>(std::string(dialogs) == "first"));
    if (const char* port = std::getenv("ZQSTUDIO_TEST_LAN_PORT")) UseLoopbackPrinters(port);
    if (const char* pauses = std::getenv("ZQSTUDIO_TEST_PRINTER_PAUSES");
        pauses && std::string(pauses) == "stepped")
        InstallSteppedPrinterPauses();
    if (const char* ca = std::getenv("ZQSTUDIO_TEST_CA_FILE"))
        InstallTestTrust(ca, std::getenv("ZQSTUDIO_TEST_RESOLVE"));
    if (const char* usb = std::getenv("ZQSTUDIO_TEST_USB_SOCKET")) UseUsbSocket(usb);
}

namespace {

std::string ScriptFile(const char* setting) {
    const char* path = Active() ? std::getenv(setting) : nullptr;
    if (!path) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string MainPageScript() {
    return ScriptFile("ZQSTUDIO_TEST_PAGE_SCRIPT");
}

std::string EditorPageScript() {
    return ScriptFile("ZQSTUDIO_TEST_EDITOR_SCRIPT");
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
    if (title.rfind("probe:", 0) == 0) ReportScene(title.substr(6));
    if (OnInputTitle(title, 1, host)) return;
    if (OnFaceClickTitle(title, host, toplevel)) return;
    if (OnSupportTitle(title, host, toplevel)) return;
    if (HandleProbeTitle(title, host, toplevel)) return;
    if (HandlePrintProbeTitle(title)) return;
    const char* shot = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    if ((title != "shot" && title.rfind("shot:", 0) != 0) || !shot || !host) return;
    auto* state = new ShotState{host, static_cast<GtkWidget*>(toplevel), shot};
    state->anyFrame = title == "shot:empty";
    if (title.size() > 5) state->tag = title.substr(5);
    g_timeout_add(100, TryScreenshot, state);
}

void OnImagePageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel) {
    Report("image-title " + title);
    if (OnInputTitle(title, 2, host)) return;
    if (title == "loaded") OpenPictureOnceReady(false, true);
    if (title.rfind("painted:", 0) == 0) OnPicturePagePainted();
    if (title.rfind("probe:", 0) == 0) ReportScene(title.substr(6));
    OnCanvasTitle(title, toplevel);
}

}  // namespace window_test
