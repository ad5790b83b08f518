#include "shell/gtk/app_delegate.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <memory>
#include <optional>

#include "common/data_folders.h"
#include "common/file_name_text.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_flags.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/account_logins.h"
#include "platform/main_queue.h"
#include "printer/developer_printers.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "shell/app_store_update.h"
#include "shell/crash_records.h"
#include "shell/gtk/app_store_update_window.h"
#include "shell/gtk/app_window.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/window_test_canvas.h"
#include "shell/gtk/window_test_hook.h"
#include "shell/program_entry.h"
#include "shell/single_instance.h"
#include "shell/startup_worker.h"

namespace {

WorkerThreadHandle g_appStoreCheckThread;
std::atomic<bool> g_pumpScheduled{false};

gboolean PumpMainQueue(gpointer) {
    g_pumpScheduled = false;
    platform::MainQueue::Pump();
    return G_SOURCE_REMOVE;
}

// Work handed to the main thread runs from the GTK main loop.
void ConnectMainQueue() {
    platform::MainQueue::BindCurrentThread();
    platform::MainQueue::SetWakeHandler([] {
        if (!g_pumpScheduled.exchange(true))
            g_idle_add_full(G_PRIORITY_DEFAULT, PumpMainQueue, nullptr, nullptr);
    });
    g_idle_add(PumpMainQueue, nullptr);
}

gboolean OnStopSignal(gpointer window) {
    static_cast<GtkMainWindow*>(window)->RequestClose();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void AppDelegate::applicationWillFinishLaunching() {
    InitALL();
    // Deep links arrive on the command line (the desktop entry's scheme handler).
    g_appStoreCheckThread.Start([this] { checkAppStoreUpdate(); });
}

void AppDelegate::checkAppStoreUpdate() {
    if (!ServiceConfigured(ServiceKind::kAppStore)) return;
    int language = 0;
    GetLanguage(language, true);
    RunAppStoreUpdateCheck(language == 1 || language == 2);
}

void AppDelegate::applicationDidFinishLaunching() {
    InstallCrashHandlers();
}

void AppDelegate::application_openFile(const std::string& path) {
    application_openFiles({path});
}

void AppDelegate::application_openFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    CPrintConfig* config = CPrintConfig::instance();
    int refused = 0;
    for (const std::string& path : paths) {
        const int result = config->AddCmdLineModelPath(FileNameToWString(path));
        if (result != 0 && refused == 0) refused = result;
    }
    // A refused file is not kept for later: the user is told why, once for the batch.
    if (refused != 0) ShowErrorMessage(refused, 1);
    if (MainPageLoaded.load() != 0) config->OpenDragFiles();
}

void AppDelegate::handleGetURLEvent(const std::string& url) {
    AcceptDeepLink(StringToWString(url));
}

void AppDelegate::JoinBackgroundWork() {
    g_appStoreCheckThread.Join();
    AppStoreUpdateManager::sharedManager().waitForAsyncCheck();
}

namespace {

struct HandOverContext {
    AppDelegate* delegate;
    GtkWidget* window;
};

// Another program started with files or links for this one; on the main thread.
void OpenHandedOver(const HandOverContext& context, const CommandLineItems& items) {
    for (const std::string& url : items.urls) context.delegate->handleGetURLEvent(url);
    context.delegate->application_openFiles(items.files);
    gtk_window_present(GTK_WINDOW(context.window));
    window_test::Report("handover files " + std::to_string(items.files.size()) + " urls " +
                        std::to_string(items.urls.size()));
}

}  // namespace

int RunGtkApplication(int argc, char** argv) {
    // A program already running on this data root opens our files and links instead.
    SingleInstance instance(SingleInstance::ChannelPathFor(WStringToString(GetSystemTempPath())));
    if (instance.Start(SplitCommandLine(argc, argv)) == SingleInstance::Role::kHandedOver) {
        WriteLogA("zqstudio: the running program opens the files");
        return 0;
    }
    if (!gtk_init_check(&argc, &argv)) {
        WriteLogA("zqstudio: no display; set DISPLAY or start through xvfb-run");
        return 1;
    }
    // GTK took the user's locale for every category; numbers the program writes and reads
    // (page answers, configuration, G-code) keep the decimal point whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    ConnectMainQueue();
    InstallGtkDialogs();
    InstallGtkUpdatePrompt();
    // Printers emulated on this machine, when a developer names them; a window test's own
    // hook comes after and wins.
    InstallDeveloperPrinterSettings();
    window_test::Install();

    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    const CommandLineItems items = SplitCommandLine(argc, argv);
    for (const std::string& url : items.urls) delegate.handleGetURLEvent(url);
    delegate.application_openFiles(items.files);

    ViewController controller;
    std::string error;
    if (!controller.viewDidLoad(&error)) {
        WriteLogA("zqstudio: the 3D view has no OpenGL context: ", error);
        DestroyALL();
        delegate.JoinBackgroundWork();
        return 1;
    }
    GtkMainWindow window(controller);
    window.onClosed = [&] {
        if (delegate.applicationShouldTerminateAfterLastWindowClosed()) gtk_main_quit();
    };
    controller.mainWebView()->onTitle = [&](const std::string& title) {
        window_test::OnMainPageTitle(title, controller.glHost(), window.Widget());
    };
    window_test::SetCanvasForTests(&controller.canvas());
    window_test::SetEditorWidgetsForTests([&controller] {
        return window_test::EditorWidgets{
            controller.imageWebView()->Widget(),
            controller.Bg_imageView() ? controller.Bg_imageView()->Widget() : nullptr,
            controller.myimageView() ? controller.myimageView()->Widget() : nullptr};
    });
    controller.imageWebView()->onTitle = [&](const std::string& title) {
        window_test::OnImagePageTitle(title, controller.glHost(), window.Widget());
    };
    // Hand-overs are read on the single-instance thread; only whole ones reach the main
    // thread, through its queue, and none after the window has gone.
    auto handOver = std::make_shared<HandOverContext>(HandOverContext{&delegate, window.Widget()});
    instance.Serve([weak = std::weak_ptr<HandOverContext>(handOver)](CommandLineItems items) {
        platform::MainQueue::Post([weak, items = std::move(items)] {
            if (const auto context = weak.lock()) OpenHandedOver(*context, items);
        });
    });
    g_unix_signal_add(SIGTERM, OnStopSignal, &window);
    g_unix_signal_add(SIGINT, OnStopSignal, &window);
    gtk_widget_show_all(window.Widget());
    delegate.applicationDidFinishLaunching();

    gtk_main();
    instance.StopServing();
    handOver.reset();
    delegate.JoinBackgroundWork();
    int running = 0;
    for (WorkerThreadHandle* handle :
         {&StatusThreadHandle, &SliceThreadHandle, &SliceMonitorThreadHandle, &SendWatcherThreadHandle,
          &StoreUploadThreadHandle, &ViewMenuThreadHandle, &ModelSaveThreadHandle, &MeshRepairThreadHandle,
          &g_appStoreCheckThread})
        running += handle->Joinable() ? 1 : 0;
    window_test::Report("shutdown running-threads " + std::to_string(running));
    return 0;
}
