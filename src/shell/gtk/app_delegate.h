#pragma once
// The application delegate and the GTK run loop of the program: start-up before the window
// shows, the store update check on a thread of its own, files and "zqstudio://" links from
// the command line (the desktop entry passes both), the crash handlers, and the end of the
// program when the main window has closed.

#include <string>
#include <vector>

#include "shell/command_line.h"

// The controller singletons of the scene and the printer configuration live until the
// process ends; nothing is torn down behind the threads the shutdown has joined.
class AppDelegate {
public:
    void applicationWillFinishLaunching();
    void checkAppStoreUpdate();
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void application_openFile(const std::string& path);
    void application_openFiles(const std::vector<std::string>& paths);
    // The URL of a deep link: acted on at once once the main page has loaded, else by the
    // page's load-finished request.
    void handleGetURLEvent(const std::string& url);
    // Waits for the update check thread (after the shutdown sequence).
    void JoinBackgroundWork();
};

// The program's run loop with the window; the program's exit status.
int RunGtkApplication(int argc, char** argv);
