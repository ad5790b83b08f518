#include "printjob/print_config.h"
#include "shell/program_entry.h"
#include "shell/startup_worker.h"

int main(int argc, char** argv) {
    StartupServices services = GetStartupServices();
    services.startStatusThread = StartStatusThread;
    services.startStartupWorker = StartStartupWorker;
    SetStartupServices(std::move(services));

    // The status thread pushes the scene state to the page through the status snapshot.
    StartupThreadServices threadServices = GetStartupThreadServices();
    threadServices.updateGraphStatus = [] { CPrintConfig::instance()->UpdateGraphStatus(); };
    SetStartupThreadServices(std::move(threadServices));
    return ZqStudioMain(argc, argv);
}
