#pragma once
// How the program comes up: the program entry that the zqstudio executable calls, and the
// start-up sequence InitALL that runs once on the main thread before the run loop serves
// events (semaphores, local settings, log, materials, configuration, language, printer
// record and plate, the two background threads, placement and clean-up).

#include <functional>
#include <string>

// What the start-up needs of subsystems that install themselves later (the scene, the
// start-up threads, the window's run loop). Each default does the least that keeps the
// sequence whole: no scene, no threads, a run loop that pumps the main queue until exit.
struct StartupServices {
    std::function<void()> initScene = [] {};
    std::function<void(float, float, float, float, float, float)> changePlaneSize =
        [](float, float, float, float, float, float) {};
    std::function<void(bool)> setAutoArrange = [](bool) {};
    // Empties the folder of model exports for upload.
    std::function<void()> clearUploadFolder;
    std::function<void()> startStatusThread = [] {};
    std::function<void()> startStartupWorker = [] {};
    // The application's run loop; it calls InitALL when the application is about to finish
    // launching. Its result is the program's.
    std::function<int(int argc, char** argv)> runApplication;
    // Told the name of every start-up step as it begins (tests).
    std::function<void(const char* step)> stepObserver;
};

void SetStartupServices(StartupServices services);
StartupServices GetStartupServices();

// The start-up sequence; always 0.
int InitALL();
// The program entry: the data root, the scene, then the run loop.
int ZqStudioMain(int argc, char** argv);
