#pragma once
// The GTK 3 form of the store update prompt. The window installs it once GTK is
// initialised; it runs on the GTK main thread.

// Makes the update prompt show real windows.
void InstallGtkUpdatePrompt();
