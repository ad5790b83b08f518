#pragma once
// The model controller handed to the folders below the scene, each through the narrow
// interface of its own folder. The program's start-up installs them before anything asks
// for the scene; the test programs do the same.

#include "printjob/print_job_scene.h"

void InstallSceneServices();

// The model controller's answers to a print job (what InstallSceneServices installs).
PrintJobScene ScenePrintJobScene();
