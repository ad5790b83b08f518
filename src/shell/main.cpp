#include "shell/program_entry.h"
#include "shell/startup_worker.h"

int main(int argc, char** argv) {
    StartupServices services = GetStartupServices();
    services.startStatusThread = StartStatusThread;
    services.startStartupWorker = StartStartupWorker;
    SetStartupServices(std::move(services));
    return ZqStudioMain(argc, argv);
}
