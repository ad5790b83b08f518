#pragma once
// The GTK 3 forms of the program's modal alerts and file panels. The window installs them
// once GTK is initialised; everything here runs on the GTK main thread.

#include "common/alert.h"

class GtkDialogService : public DialogService {
public:
    int RunModal(Alert& alert) override;
    bool StopModal() override;
    // Hands the stop to the main thread, where the session is checked again.
    void StopModalSession(platform::ModalToken token) override;

private:
    void* m_running = nullptr;  // the GtkDialog being run
};

// Installs the GTK alert service and the GTK open and save panels.
void InstallGtkDialogs();
